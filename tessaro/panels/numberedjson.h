#pragma once
// The saved-look folders of the panels (text styles, portrait presets) hold files named
// "<n>.json"; a new look takes the next free number.

#include <QByteArray>
#include <QString>

// Writes `bytes` as a new "<n>.json" in `folder`, n counting up from `first`: a file that exists is
// never replaced (a name taken meanwhile moves on to the next number). The name is reserved empty,
// then filled whole (WholeFile), so a failed write leaves neither a part-written file nor the
// reservation. Returns the path written, or an empty string with the reason in `error`.
QString writeNewNumberedJson(const QString &folder, int first, const QByteArray &bytes, QString *error);
