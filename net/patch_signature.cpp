// minisign signatures checked with libsodium (see patch_signature.h).
#include "net/patch_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Sizes of the decoded key and signature: two algorithm bytes, an eight-byte key id, then the
// 32-byte Ed25519 public key or the 64-byte signature. LINE_MAX_TEXT caps each line of the
// signature file, and so also the trusted comment copied into a fixed buffer below.
enum { KEY_BYTES = 2 + 8 + 32, SIGNATURE_BYTES = 2 + 8 + 64, LINE_MAX_TEXT = 1024 };

// Laid out byte for byte like the decoded key, so readKey fills it with one memcpy of KEY_BYTES (2
// + 8 + 32 = 42) bytes.
struct PublicKey {
    uint8_t algorithm[2];
    uint8_t id[8];
    uint8_t key[32];
};

// sodium_init runs once, in the static's initialiser on the first call, and later calls reuse its
// result; it returns 0 or 1 on success, so only a negative result counts as not ready.
bool sodiumReady() {
    static int ready = sodium_init();
    return ready >= 0;
}

// Base64 (the standard alphabet, padded) of exactly `size` bytes.
bool decodeExactly(const char* text, size_t length, uint8_t* out, size_t size) {
    size_t got = 0;
    const char* end = nullptr;
    // The decode must consume the whole text and yield exactly `size` bytes, so trailing
    // characters, a short value or a longer one are all refused.
    if (sodium_base642bin(out, size, text, length, nullptr, &got, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return got == size && end == text + length;
}

bool readKey(const char* text, PublicKey& key) {
    if (!text) return false;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) length--;
    uint8_t raw[KEY_BYTES];
    // Trailing newlines, carriage returns and spaces were trimmed above, so a key pasted with its
    // line end still reads; an empty or over-long text is refused before any decoding.
    if (length == 0 || length > PATCH_KEY_TEXT_MAX || !decodeExactly(text, length, raw, sizeof raw)) return false;
    // Only the "Ed" algorithm is taken for a key; the signature's own kind ("ED" or "Ed") is
    // checked separately in patchSignatureValid.
    if (raw[0] != 'E' || raw[1] != 'd') return false;
    std::memcpy(&key, raw, sizeof raw);
    return true;
}

// The next line of the text (without its line end); false at the end.
bool nextLine(const char*& at, const char* end, const char*& line, size_t& length) {
    // `at` moves past the newline. A last line without a newline still counts, an empty line
    // between others is still a line, and a trailing '\r' is dropped so CRLF files read like LF
    // files.
    if (at >= end) return false;
    line = at;
    while (at < end && *at != '\n') at++;
    length = (size_t)(at - line);
    if (length > 0 && line[length - 1] == '\r') length--;
    if (at < end) at++;
    return true;
}

void say(char* why, size_t size, const char* text) {
    // The reason is written only when the caller gave a buffer with room; snprintf cuts a longer
    // text to fit.
    if (why && size) std::snprintf(why, size, "%s", text);
}

}  // namespace

bool patchKeyWellFormed(const char* publicKey) {
    PublicKey key;
    return sodiumReady() && readKey(publicKey, key);
}

bool patchSignatureValid(const char* path, const char* signatureText, size_t length, const char* publicKey,
                         char* why, size_t whySize) {
    // Each refusal writes its reason and returns false through the comma expression.
    if (!sodiumReady()) return say(why, whySize, "the cryptography library did not start"), false;
    PublicKey key;
    if (!readKey(publicKey, key)) return say(why, whySize, "UPDATEKEY is not a minisign public key"), false;
    if (!signatureText || length == 0) return say(why, whySize, "no signature"), false;

    // "untrusted comment: ...", the signature, "trusted comment: ...", the global signature.
    const char* at = signatureText;
    const char* end = signatureText + length;
    const char* lines[4];
    size_t lengths[4];
    // Fewer than four lines, or any of them longer than LINE_MAX_TEXT, refuses the file; anything
    // after the fourth line is not read.
    for (int i = 0; i < 4; i++)
        if (!nextLine(at, end, lines[i], lengths[i]) || lengths[i] > LINE_MAX_TEXT)
            return say(why, whySize, "the signature file is cut or malformed"), false;
    static const char kUntrusted[] = "untrusted comment: ", kTrusted[] = "trusted comment: ";
    // Both comment lines must begin with their exact prefixes; sizeof - 1 leaves out the array's
    // terminating zero.
    if (lengths[0] < sizeof kUntrusted - 1 || std::memcmp(lines[0], kUntrusted, sizeof kUntrusted - 1) != 0 ||
        lengths[2] < sizeof kTrusted - 1 || std::memcmp(lines[2], kTrusted, sizeof kTrusted - 1) != 0)
        return say(why, whySize, "the signature file is malformed"), false;
    uint8_t signature[SIGNATURE_BYTES];
    uint8_t global[64];
    if (!decodeExactly(lines[1], lengths[1], signature, sizeof signature) ||
        !decodeExactly(lines[3], lengths[3], global, sizeof global))
        return say(why, whySize, "the signature file is malformed"), false;
    // The two tag bytes decide what the Ed25519 signature covers: "ED" the file's BLAKE2b hash,
    // "Ed" the file's bytes.
    bool prehashed = signature[0] == 'E' && signature[1] == 'D';
    bool legacy = signature[0] == 'E' && signature[1] == 'd';
    if (!prehashed && !legacy) return say(why, whySize, "unknown signature kind"), false;
    // Bytes 2 to 9 of the signature are the signing key's id and must equal the configured key's
    // id.
    if (std::memcmp(signature + 2, key.id, 8) != 0)
        return say(why, whySize, "signed with another key"), false;

    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    // Only a regular file is checked; a directory or device is refused, and the descriptor is
    // closed on each path.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) close(fd);
        return say(why, whySize, "the patch cannot be read"), false;
    }
    size_t size = (size_t)info.st_size;
    const uint8_t* data = nullptr;
    void* mapped = MAP_FAILED;
    static const uint8_t kEmpty[1] = {0};
    if (size > 0) {
        mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            return say(why, whySize, "the patch cannot be read"), false;
        }
        data = (const uint8_t*)mapped;
    } else {
        // mmap refuses a zero length, so an empty file gets a non-null pointer to a static byte
        // and is hashed or verified with size 0.
        data = kEmpty;
    }
    // The mapping stays valid after its descriptor is closed; it is released at the munmap below,
    // which runs only when something was mapped.
    close(fd);
    int result;
    if (prehashed) {
        // crypto_generichash_BYTES_MAX is 64 bytes, the 512-bit BLAKE2b hash that a prehashed
        // signature signs.
        uint8_t hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, data, size, nullptr, 0);
        result = crypto_sign_verify_detached(signature + 10, hash, sizeof hash, key.key);
    } else {
        result = crypto_sign_verify_detached(signature + 10, data, size, key.key);
    }
    if (mapped != MAP_FAILED) munmap(mapped, size);
    if (result != 0) return say(why, whySize, "the signature does not match the patch"), false;

    // The trusted comment is signed together with the signature.
    uint8_t signedComment[64 + LINE_MAX_TEXT];
    // The comment text after its prefix is at most LINE_MAX_TEXT bytes, so it fits after the 64
    // signature bytes in signedComment.
    size_t commentLength = lengths[2] - (sizeof kTrusted - 1);
    std::memcpy(signedComment, signature + 10, 64);
    std::memcpy(signedComment + 64, lines[2] + sizeof kTrusted - 1, commentLength);
    // The global signature covers the file's signature followed by the comment text, which ties
    // the comment to this one signature.
    if (crypto_sign_verify_detached(global, signedComment, 64 + commentLength, key.key) != 0)
        return say(why, whySize, "the trusted comment was changed"), false;
    say(why, whySize, "good signature");
    return true;
}
