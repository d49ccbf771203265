// Checks a downloaded patch against the publisher's signature, made with
// minisign: the ".minisig" file beside the patch and the key line of the
// publisher's ".pub" file (base64, beginning "RW"), set as UPDATEKEY in
// etc/tov.conf. Both of minisign's kinds are taken: the prehashed one ("ED",
// the Ed25519 signature of the file's BLAKE2b-512 hash, minisign's default)
// and the older one ("Ed", of the file itself). The key id must match the
// key's, and the trusted comment's own signature must hold too. The
// cryptography is libsodium's.
#pragma once
#include <cstddef>

enum { PATCH_KEY_TEXT_MAX = 127 };  // longest UPDATEKEY word kept

// True when `signatureText` (the .minisig file's bytes, `length` of them)
// signs the file at `path` with `publicKey`. Otherwise false with the reason
// in why (a short text for the console).
bool patchSignatureValid(const char* path, const char* signatureText, size_t length, const char* publicKey,
                         char* why, size_t whySize);
// True when `publicKey` is a well-formed key line (an Ed25519 key with its id).
bool patchKeyWellFormed(const char* publicKey);
