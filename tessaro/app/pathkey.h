#pragma once
// The key of a path or a text: the lower-case hexadecimal MD5 digest (32 characters) of its UTF-8
// bytes, used as is (no normalisation, so two writings of one path are two keys). It names the
// resume store's folders and the settings keys of remembered answers, hints and tips.

#include <QString>

QString pathKey(const QString &text);
