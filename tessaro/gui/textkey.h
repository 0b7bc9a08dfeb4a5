#pragma once

#include <QString>

// The settings key of a remembered answer or dismissed hint: the engine's key of the text
// (Engine::pathKey, the MD5 digest of its UTF-8 bytes as 32 lowercase hexadecimal digits).
// A reworded or retranslated text is a new key.
QString textKey(const QString &text);
