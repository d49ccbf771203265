// The updater over libcurl: "GET /version", then "GET /patch.exe" into a
// temporary file that becomes "patch.exe" only when it is whole.
#include "net/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/frame.h"
#include "core/seam.h"
#include "net/patch_signature.h"
#include "ui/settings.h"

long updateConnectTimeout = 10;
long updateStallTimeout = 20;
long updateTotalLimit = 600;
int64_t updatePatchLimit = (int64_t)512 * 1024 * 1024;
char updateTrustFile[256] = "";
char updateServerAddress[180] = "localhost";
char updateKeyText[128] = "";
UpdaterReport updaterReport;

namespace {

const char* const PATCH_FILE = "patch.exe";
const char* const PATCH_PART = "patch.exe.part";

enum { VERSION_BODY_SIZE = 1024, SIGNATURE_BODY_SIZE = 4096, URL_SIZE = 256 };
enum TransferKind { CHECK, DOWNLOAD, SIGNATURE };
// Slower than this for updateStallTimeout seconds is no answer.
const long SLOWEST_BYTES_PER_SECOND = 1024;

// One transfer's state, shared with curl's callbacks.
struct Transfer {
    TransferKind kind;
    CURL* curl;
    FILE* file;                  // the download's temporary file
    int64_t bytes;               // body bytes of the final answer
    int64_t announced;           // its Content-Length, -1: none
    char body[SIGNATURE_BODY_SIZE];  // the version or signature answer (kept NUL-terminated)
    bool chunked;                // the final answer came chunked (its end is marked)
    bool cancelled;              // Escape
    bool wentHttps;              // some answer of this transfer came over https
    bool downgraded;             // ...and a redirect then led to plain http
    double lastEscapePoll;
    bool bodyStarted;
    bool wrongStatus;            // the answer is not a 200: its body is not ours
    bool tooBig;                 // over updatePatchLimit
    bool versionFull;            // the version answer filled its buffer; the rest is not read
    bool writeFailed;            // the disk refused the patch's bytes
    bool stalled;                // nothing arrived for updateStallTimeout seconds
    double lastActivity;         // when the last header line or body bytes came
    curl_off_t bytesSeen;        // body bytes at lastActivity
    int shownPercent;
    double lastDrawEnd;
    double lastDrawCost;
};

// The game does not advance while a transfer blocks it: the notice redraws
// draw only, and the frame after the transfer does not count the time spent
// in it.
struct FrameHold {
    uint8_t saved;
    FrameHold() : saved(frameUpdating) { frameUpdating = 1; }
    ~FrameHold() {
        frameUpdating = saved;
        frameStart = nowSeconds();
    }
};

// The server's base URL from updateServerAddress: "host", "host:port",
// "[v6addr]:port", optionally behind "http://" or "https://", and an optional
// "/" at the end. Anything else (a path, a user name, spaces) is refused.
bool makeBaseUrl(char* out, size_t size) {
    const char* s = updateServerAddress;
    const char* scheme = "http://";
    if (!strncasecmp(s, "http://", 7)) {
        s += 7;
    } else if (!strncasecmp(s, "https://", 8)) {
        s += 8;
        scheme = "https://";
    }
    size_t n = std::strlen(s);
    if (n > 0 && s[n - 1] == '/') n--;
    if (n == 0) return false;
    size_t i = 0;
    if (s[0] == '[') {
        for (i = 1; i < n && s[i] != ']'; i++)
            if (!std::isxdigit((unsigned char)s[i]) && s[i] != ':' && s[i] != '.') return false;
        if (i >= n || i == 1) return false;
        i++;
    } else {
        for (; i < n && s[i] != ':'; i++)
            if (!std::isalnum((unsigned char)s[i]) && s[i] != '.' && s[i] != '-' && s[i] != '_') return false;
        if (i == 0) return false;
    }
    if (i < n) {
        if (s[i] != ':' || i + 1 == n || n - i - 1 > 5) return false;
        long port = 0;
        for (size_t k = i + 1; k < n; k++) {
            if (!std::isdigit((unsigned char)s[k])) return false;
            port = port * 10 + (s[k] - '0');
        }
        if (port < 1 || port > 65535) return false;
    }
    int written = std::snprintf(out, size, "%s%.*s", scheme, (int)n, s);
    return written > 0 && (size_t)written < size;
}

// Prints network text on the console with control characters replaced, so a
// server cannot drive the terminal.
void printSafely(const char* text) {
    for (const char* p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        std::putchar(c == '\n' || c == '\t' || (c >= 32 && c != 127) ? c : '?');
    }
    std::putchar('\n');
}

long responseCode(CURL* curl) {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *(Transfer*)user;
    size_t n = size * count;
    t.lastActivity = seamMonotonicClock();
    if (n >= 5 && !std::memcmp(data, "HTTP/", 5)) {
        t.announced = -1;  // a new answer (after a redirect): its own length
        t.chunked = false;
        return n;
    }
    const char* coding = "Transfer-Encoding:";
    size_t codingLength = std::strlen(coding);
    if (n > codingLength && !strncasecmp(data, coding, codingLength)) {
        for (size_t i = codingLength; i + 7 <= n; i++)
            if (!strncasecmp(data + i, "chunked", 7)) t.chunked = true;
        return n;
    }
    const char* name = "Content-Length:";
    size_t nameLength = std::strlen(name);
    if (n > nameLength && !strncasecmp(data, name, nameLength)) {
        char number[24];
        size_t k = 0;
        for (size_t i = nameLength; i < n && k + 1 < sizeof number; i++)
            if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r' && data[i] != '\n') number[k++] = data[i];
        number[k] = 0;
        char* end = nullptr;
        errno = 0;
        long long length = std::strtoll(number, &end, 10);
        if (k == 0 || *end || errno || length < 0) return n;  // curl itself refuses a bad length
        t.announced = length;
        std::printf(t.kind == CHECK ? "Found size header!\n" : "Found header!\n");
        std::printf("File size should be: %i\n", length > INT_MAX ? INT_MAX : (int)length);
    }
    return n;
}

// Before each request goes out: once on https, a redirect never leads back
// to http (curl's own rule covers a start on https; this covers http, then
// https, then http), and the http request is not even sent.
int onRequest(void* user, char*, char*, int, int) {
    Transfer& t = *(Transfer*)user;
    char* url = nullptr;
    curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &url);
    bool https = url && !strncasecmp(url, "https:", 6);
    if (https) t.wentHttps = true;
    if (!https && t.wentHttps) {
        t.downgraded = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *(Transfer*)user;
    size_t n = size * count;
    if (responseCode(t.curl) != 200) {
        t.wrongStatus = true;
        return 0;  // stops the transfer: an error page is never saved
    }
    if (!t.bodyStarted) {
        t.bodyStarted = true;
        if (t.kind == CHECK) std::printf("found start!\n");
    }
    if (t.kind == SIGNATURE) {
        if (t.bytes + (int64_t)n > SIGNATURE_BODY_SIZE - 1) {
            t.tooBig = true;  // no signature file is that long
            return 0;
        }
        std::memcpy(t.body + t.bytes, data, n);
        t.bytes += n;
        t.body[t.bytes] = 0;
        return n;
    }
    if (t.kind == CHECK) {
        size_t room = VERSION_BODY_SIZE - 1 - (size_t)t.bytes;
        size_t take = n < room ? n : room;
        std::memcpy(t.body + t.bytes, data, take);
        t.bytes += take;
        t.body[t.bytes] = 0;
        if (take < n) {
            t.versionFull = true;  // the number is at the start; the rest is not needed
            return 0;
        }
        return n;
    }
    if (t.bytes + (int64_t)n > updatePatchLimit) {
        t.tooBig = true;
        return 0;
    }
    if (std::fwrite(data, 1, n, t.file) != n) {
        t.writeFailed = true;
        return 0;
    }
    t.bytes += n;
    return n;
}

// Ends a transfer that has gone updateStallTimeout seconds without a byte
// (curl calls this at least once a second), and redraws "downloading patch:
// %i%%" when the percentage changed, no more often than 25 times a second and
// never sooner than twelve times the last redraw's cost after it, so the
// drawing takes less than a twelfth of the transfer's time.
int onProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    Transfer& t = *(Transfer*)user;
    double clock = seamMonotonicClock();
    if (received != t.bytesSeen) {
        t.bytesSeen = received;
        t.lastActivity = clock;
    } else if (clock - t.lastActivity > (double)updateStallTimeout) {
        t.stalled = true;
        return 1;  // ends the transfer
    }
    // Escape, looked for about 20 times a second.
    if (clock - t.lastEscapePoll >= 0.05) {
        t.lastEscapePoll = clock;
        if (seam.escapePressed && seam.escapePressed()) {
            t.cancelled = true;
            return 1;
        }
    }
    if (t.kind != DOWNLOAD) return 0;
    int64_t length = t.announced > 0 ? t.announced : 0;
    int percent = length > 0 ? (int)(t.bytes * 100 / length) : 0;
    if (percent > 100) percent = 100;
    if (percent == t.shownPercent) return 0;
    double wait = t.lastDrawCost * 12;
    if (wait < 0.04) wait = 0.04;
    if (clock - t.lastDrawEnd < wait) return 0;
    char notice[64];
    std::snprintf(notice, sizeof notice, "downloading patch: %i%%", percent);
    showLoadingScreen(notice, 0);
    double end = seamMonotonicClock();
    t.shownPercent = percent;
    t.lastDrawCost = end - clock;
    t.lastDrawEnd = end;
    updaterReport.redraws++;
    updaterReport.redrawSeconds += t.lastDrawCost;
    return 0;
}

bool curlReady() {
    static bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Runs one GET of `path` from the update server and returns curl's result,
// with its error text in errorText (CURL_ERROR_SIZE bytes).
CURLcode runTransfer(Transfer& t, const char* baseUrl, const char* path, char* errorText) {
    errorText[0] = 0;
    char url[URL_SIZE];
    std::snprintf(url, sizeof url, "%s%s", baseUrl, path);
    if (!curlReady() || !(t.curl = curl_easy_init())) {
        std::snprintf(errorText, CURL_ERROR_SIZE, "could not start the transfer");
        return CURLE_FAILED_INIT;
    }
    CURL* c = t.curl;
    curl_easy_setopt(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never from https down to http.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, strncasecmp(url, "https:", 6) == 0 ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, updateConnectTimeout);
    // The version answer is a dozen bytes: it gets a time limit of its own,
    // so that a server dribbling bytes cannot hold the game either.
    if (t.kind != DOWNLOAD) curl_easy_setopt(c, CURLOPT_TIMEOUT, updateConnectTimeout + 2 * updateStallTimeout);
    else curl_easy_setopt(c, CURLOPT_TIMEOUT, updateTotalLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, SLOWEST_BYTES_PER_SECOND);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, updateStallTimeout);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    if (updateTrustFile[0]) curl_easy_setopt(c, CURLOPT_CAINFO, updateTrustFile);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "tov");
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, onRequest);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (t.kind == DOWNLOAD) curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)updatePatchLimit);
    double start = seamMonotonicClock();
    t.lastActivity = start;
    CURLcode result = curl_easy_perform(c);
    updaterReport.transferSeconds = seamMonotonicClock() - start;
    updaterReport.httpStatus = (int)responseCode(c);
    updaterReport.bytes = t.bytes;
    curl_easy_cleanup(c);
    t.curl = nullptr;
    if (!errorText[0]) std::snprintf(errorText, CURL_ERROR_SIZE, "%s", curl_easy_strerror(result));
    return result;
}

// Failures before anything was received: prints the failing step with its
// error and shows the notice. True when `result` was one of them.
bool reportConnectFailure(CURLcode result, const char* errorText, const char* notFound) {
    switch (result) {
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_HOST:
            std::fprintf(stderr, "gethostbyname: %s\n", errorText);
            showLoadingScreen(notFound, 1);
            return true;
        case CURLE_FAILED_INIT:
        case CURLE_OUT_OF_MEMORY:
            std::fprintf(stderr, "socket: %s\n", errorText);
            showLoadingScreen("could not open socket", 1);
            return true;
        case CURLE_COULDNT_CONNECT:
            std::fprintf(stderr, "connect: %s\n", errorText);
            showLoadingScreen("connection refused", 1);
            return true;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:  // the stall limit
            std::fprintf(stderr, "recv: %s\n", result == CURLE_OPERATION_TIMEDOUT ? errorText : "no answer");
            showLoadingScreen("update server not answering", 1);
            return true;
        default:
            return false;
    }
}

// The number that starts 8 characters into the answer ("version=" is not
// compared); 0 when there is none.
int versionNumber(const char* body) {
    if (std::strlen(body) < 8) return 0;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(body + 8, &end, 10);
    if (end == body + 8) return 0;
    if (value > INT_MAX || errno == ERANGE) return value < 0 ? INT_MIN : INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

}  // namespace

void checkForUpdate() {
    std::snprintf(updateServerAddress, sizeof updateServerAddress, "%s", settings.updateServer);
    std::snprintf(updateKeyText, sizeof updateKeyText, "%s", settings.updateKey);
    updaterReport = UpdaterReport();
    char baseUrl[URL_SIZE];
    if (!makeBaseUrl(baseUrl, sizeof baseUrl)) {
        std::fprintf(stderr, "gethostbyname: not a host name: %s\n", updateServerAddress);
        showLoadingScreen("update server not found", 1);
        return;
    }
    static Transfer t;
    t = Transfer();
    t.kind = CHECK;
    t.announced = -1;
    char errorText[CURL_ERROR_SIZE];
    showLoadingScreen("checking for updates", 0);
    CURLcode result;
    {
        FrameHold hold;
        result = runTransfer(t, baseUrl, "/version", errorText);
    }
    hideLoadingScreen();
    if (t.cancelled) {
        std::fprintf(stderr, "recv: cancelled\n");
        showLoadingScreen("update check failed", 1);
        return;
    }
    if (reportConnectFailure(result, errorText, "update server not found")) return;
    long status = updaterReport.httpStatus;
    if (t.wrongStatus || (result == CURLE_OK && status != 200)) {
        std::printf("update server answered %li\n", status);  // no version there
    } else if (result != CURLE_OK && !t.versionFull) {
        std::fprintf(stderr, "recv: %s\n", errorText);
        showLoadingScreen("update check failed", 1);
        return;
    } else {
        updaterReport.newBuild = versionNumber(t.body);
        std::printf("new version should be: %i\n", updaterReport.newBuild);
        printSafely(t.body);
    }
    if (buildNumber < updaterReport.newBuild) {
        std::printf("new version needed!\n");
        downloadUpdate();
    } else {
        showLoadingScreen("you have the latest version", 1);
    }
}

void downloadUpdate() {
    int newBuild = updaterReport.newBuild;
    updaterReport = UpdaterReport();
    updaterReport.newBuild = newBuild;
    double drawStart = seamMonotonicClock();
    showLoadingScreen("getting update", 0);
    double drawEnd = seamMonotonicClock();
    // The rights first, before any connection: "patch.exe" must be a plain
    // file or absent, and the temporary file beside it must be creatable.
    struct stat info;
    int fd = -1;
    if (lstat(PATCH_FILE, &info) != 0 || S_ISREG(info.st_mode))
        fd = open(PATCH_PART, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            close(fd);
            unlink(PATCH_PART);
        }
        showLoadingScreen("no file rights", 1);
        return;
    }
    char baseUrl[URL_SIZE];
    if (!makeBaseUrl(baseUrl, sizeof baseUrl)) {
        std::fclose(file);
        unlink(PATCH_PART);
        std::fprintf(stderr, "gethostbyname: not a host name: %s\n", updateServerAddress);
        showLoadingScreen("game browser not found", 1);
        return;
    }
    static Transfer t;
    t = Transfer();
    t.lastEscapePoll = seamMonotonicClock();
    t.kind = DOWNLOAD;
    t.file = file;
    t.announced = -1;
    t.shownPercent = -1;
    t.lastDrawEnd = drawEnd;
    t.lastDrawCost = drawEnd - drawStart;
    char errorText[CURL_ERROR_SIZE];
    CURLcode result;
    {
        FrameHold hold;
        result = runTransfer(t, baseUrl, "/patch.exe", errorText);
    }
    // On the disk before it takes the place of patch.exe.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) t.writeFailed = true;
    if (std::fclose(file) != 0) t.writeFailed = true;
    long status = updaterReport.httpStatus;
    bool arrived = !t.cancelled && result == CURLE_OK && status == 200 && !t.writeFailed &&
                   (t.announced < 0 || t.bytes == t.announced);
    bool lengthKnown = t.announced >= 0 || t.chunked;
    int64_t patchBytes = t.bytes;
    bool signedOk = false, signatureRefused = false;
    char why[128] = "";
    if (arrived && updateKeyText[0]) {
        // The publisher's key is set: the patch stays only with its valid signature.
        static Transfer s;
        s = Transfer();
        s.kind = SIGNATURE;
        s.announced = -1;
        s.lastEscapePoll = seamMonotonicClock();
        char signatureError[CURL_ERROR_SIZE];
        CURLcode got;
        {
            FrameHold hold;
            got = runTransfer(s, baseUrl, "/patch.exe.minisig", signatureError);
        }
        double verifyStart = seamMonotonicClock();
        if (s.cancelled) t.cancelled = true;
        else if (got != CURLE_OK || updaterReport.httpStatus != 200 || s.tooBig)
            std::snprintf(why, sizeof why, "no signature (patch.exe.minisig: %s)",
                          got != CURLE_OK ? signatureError : "not found");
        else
            signedOk = patchSignatureValid(PATCH_PART, s.body, (size_t)s.bytes, updateKeyText, why, sizeof why);
        updaterReport.verifySeconds = seamMonotonicClock() - verifyStart;
        updaterReport.bytes = patchBytes;
        updaterReport.httpStatus = (int)status;
        signatureRefused = !t.cancelled && !signedOk;
    }
    bool whole = arrived && !t.cancelled && (updateKeyText[0] ? signedOk : lengthKnown);
    if (whole) {
        if (signedOk) {
            std::printf("patch signature: %s\n", why);
        } else {
            std::printf("unsigned patch: no UPDATEKEY set, the patch's origin is not checked\n");
            showLoadingScreen("unsigned patch", 0);
        }
    }
    if (whole && std::rename(PATCH_PART, PATCH_FILE) == 0) {
        std::printf("patch saved: %lld bytes\n", (long long)patchBytes);
        showLoadingScreen("done: restart tov", 1);
        return;
    }
    int fileError = errno;
    unlink(PATCH_PART);
    if (t.cancelled) {
        std::fprintf(stderr, "recv: cancelled, nothing kept\n");
        showLoadingScreen("download failed", 1);
    } else if (t.downgraded) {
        std::fprintf(stderr, "recv: redirected from https to http\n");
        showLoadingScreen("download failed", 1);
    } else if (signatureRefused) {
        std::fprintf(stderr, "patch signature invalid: %s\n", why);
        showLoadingScreen("patch signature invalid", 1);
    } else if (arrived && !whole) {
        std::fprintf(stderr, "recv: the server did not say how long the patch is; a cut patch is not kept\n");
        showLoadingScreen("download failed", 1);
    } else if (whole || t.writeFailed) {
        std::fprintf(stderr, "write: %s\n", whole ? std::strerror(fileError) : "patch.exe not written");
        showLoadingScreen("no file rights", 1);
    } else if (reportConnectFailure(result, errorText, "game browser not found")) {
    } else if (t.wrongStatus || (result == CURLE_OK && status != 200)) {
        std::printf("update server answered %li\n", status);
        showLoadingScreen("no patch on update server", 1);
    } else if (t.tooBig || result == CURLE_FILESIZE_EXCEEDED) {
        std::fprintf(stderr, "recv: patch larger than %lld bytes\n", (long long)updatePatchLimit);
        showLoadingScreen("patch too big", 1);
    } else {
        std::fprintf(stderr, "recv: %s\n", errorText);
        showLoadingScreen("download failed", 1);
    }
}
