#pragma once
// The style registry: style names mapped to style-sheet texts, in name order (upper case before
// lower case). "Dark" carries the program's dark sheet; the toolkit's styles carry empty sheets.

#include <QMap>
#include <QString>

using StyleRegistry = QMap<QString, QString>;

// The registry, filled by buildStyleRegistry.
StyleRegistry &styleRegistry();

// Empties and refills the registry: "Dark" (when the sheet resource opens) with the tooltip font
// sized for dpiFactor, the current style's short name and every factory style, all empty.
void buildStyleRegistry();

// The key start-up and the preferences choose: "Dark" when present, else the first key; empty for
// an empty registry.
QString defaultStyleKey();

// The style's sheet; a name missing from the registry is added with an empty sheet.
QString styleSheetOf(const QString &name);

// The rule appended to the dark sheet: tooltips at 9 pt divided by the scale factor.
QString tooltipFontRule(float scaleFactor);
