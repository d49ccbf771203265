// The updater: the main menu's "update" button asks the update web server for
// "/version"; when its "version=" number is above this build's (buildNumber),
// "/patch.exe" is downloaded into the working directory as "patch.exe". The
// file is only saved, never opened or run.
//
// The server is settings.updateServer ("UPDATESERVER" in etc/tov.conf): a host
// name or host:port (plain HTTP, port 80 by default), or the same behind
// "http://" or "https://". Redirects are followed (at most 5, HTTP and HTTPS
// only; from an https server to https only).
//
// Both transfers block the game: the frame loop does not advance while they
// run, but the notice panel ("checking for updates", "downloading patch: %i%%")
// is redrawn from the transfer's progress, at most as often as keeps the
// drawing under a twelfth of the time. A server that stops answering ends the
// transfer with "update server not answering": one slower than 1 KB/s for
// updateStallTimeout seconds, and one that takes longer than
// updateTotalLimit. Escape ends a download ("download failed").
//
// The download goes to "patch.exe.part" beside "patch.exe" and replaces
// "patch.exe" (written to disk first) only when the server answered 200 and
// the whole patch arrived. With the publisher's key set (settings.updateKey,
// UPDATEKEY), "patch.exe.minisig" is fetched too and the patch is kept only
// when that signature verifies ("patch signature invalid" otherwise). With
// no key, the patch is kept only when its length was known (Content-Length
// or chunked) and every byte arrived, and "unsigned patch" is shown before
// it is kept. Any failure removes the partial file and leaves an earlier
// "patch.exe" as it was.
#pragma once
#include <cstdint>

// Limits. The time-outs are whole seconds; the tests lower them.
extern long updateConnectTimeout;   // to connect to the server (10)
extern long updateStallTimeout;     // slower than 1 KB/s this long, once connected (20)
extern long updateTotalLimit;       // a whole transfer (600)
extern int64_t updatePatchLimit;    // the largest patch accepted (512 MB)
// A certificate file trusted for https besides the system's ("": none); the
// tests set it for their own https server.
extern char updateTrustFile[256];

// The server last asked: settings.updateServer, copied at every check.
extern char updateServerAddress[180];
// The publisher's key last used: settings.updateKey, copied at every check.
extern char updateKeyText[128];

// What the last check and download saw, for the console, the tests and the
// benchmark.
struct UpdaterReport {
    int newBuild;            // the server's build number (0: none found)
    int httpStatus;          // the final answer's status of the last transfer (0: none)
    int64_t bytes;           // body bytes received by the last transfer
    int redraws;             // notice redraws made from the download's progress
    double redrawSeconds;    // time spent in those redraws
    double transferSeconds;  // the last transfer from start to end
    double verifySeconds;    // the signature check of the last download (0: none)
};
extern UpdaterReport updaterReport;

// The callback of the "update" button.
void checkForUpdate();
// Called by checkForUpdate when the server has a newer build.
void downloadUpdate();
