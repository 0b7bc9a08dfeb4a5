#pragma once
// A small INI document in the classic private-profile style: sections and keys are matched without
// regard to case, values are trimmed and lose one pair of surrounding quotes, and writing a value
// keeps every other section, key and comment of the file where it was.

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QString>
#include <QVector>

class IniDocument
{
public:
    // Parses text; lines that are neither sections nor key=value pairs are kept as they are.
    void parse(const QByteArray &data);
    QByteArray toByteArray() const;

    // Reads a file; a missing file reads as an empty document (true). False when it exists but
    // cannot be read.
    bool load(const QString &fileName);
    // Writes the whole document; a failed write leaves the old file whole (error: the reason).
    bool save(const QString &fileName, QString *error = nullptr) const;

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = QString()) const;
    // The value parsed as an integer (decimal, or hexadecimal after "0x"); `def` when the key is
    // missing or the text is not a whole number.
    int intValue(const QString &section, const QString &key, int def) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    bool hasSection(const QString &section) const;
    QStringList sectionNames() const;

private:
    struct Line
    {
        QString raw;     // the line as read, for lines that are kept verbatim
        QString key;     // non-empty for key=value lines
        QString value;
    };
    struct Section
    {
        QString name;    // empty for the lines before the first section
        QVector<Line> lines;
    };
    const Line *find(const QString &section, const QString &key) const;
    int sectionIndex(const QString &section) const;

    QVector<Section> m_sections;
    QHash<QString, int> m_index; // lower-case name -> first section of that name
};
