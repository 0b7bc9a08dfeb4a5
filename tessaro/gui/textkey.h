#pragma once

#include <QString>

class QVariant;

// The settings key of a remembered answer or dismissed hint: the key of the text (pathKey, the
// MD5 digest of its UTF-8 bytes as 32 lowercase hexadecimal digits).
// A reworded or retranslated text is a new key.
QString textKey(const QString &text);

// The value remembered for `text` in the settings group `group`: false (and `value` untouched)
// when nothing is stored under its key.
bool rememberedValue(const char *group, const QString &text, QVariant *value);
void rememberValue(const char *group, const QString &text, const QVariant &value);
