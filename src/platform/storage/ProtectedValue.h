#pragma once

#include <QString>

// Passwords and service keys at rest: AES-256-GCM with a per-user random key file
// (config folder "protect.key", mode 0600, made on first use). No key is built in.
namespace protectedvalue {

// The text to store under the value's usual name (base64 of prefix, nonce, ciphertext, tag).
// An empty secret is stored as "". When no key can be had, `ok` turns false and the result is ""
// (a secret is never stored in the clear).
QString protect(const QString& plain, bool* ok = nullptr);

// The secret. A text without the prefix, or one that fails to decrypt, is a plain value left by
// an earlier version and is returned as it stands; `wasProtected` tells which case it was.
QString unprotect(const QString& stored, bool* wasProtected = nullptr);

bool isProtected(const QString& stored);

} // namespace protectedvalue
