#pragma once

#include <QString>

// The settings key of a remembered answer or dismissed hint: the MD5 digest of the text's UTF-8
// bytes as 32 lowercase hexadecimal digits. A reworded or retranslated text is a new key.
QString textKey(const QString &text);
