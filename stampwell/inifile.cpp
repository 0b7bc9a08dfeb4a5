/*
 * Holds INI text as an ordered list of sections and lines, answers lookups on it and writes it
 * back. parse() fills the list and a hash from lower-case section name to list position; lookups
 * pass through sectionIndex() and find(), while setValue() changes a line in place or inserts a
 * new one. Section 0 takes the lines ahead of the first header and is not in the hash. Comments
 * and other unrecognised lines keep their raw text for toByteArray(), whereas key lines are
 * rebuilt from key and value.
 */
#include "inifile.h"

#include "app/wholefile.h"

#include <QFile>
#include <QTextCodec>

namespace {

// Takes off one pair of equal quotes: "'a'" in double quotes gives 'a', and mismatched quotes
// stay. The size test keeps a lone quote character from counting as both ends.
QString unquote(const QString &v)
{
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QString decode(const QByteArray &data)
{
    QByteArray bytes = data;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The converter state counts the bytes that are not valid UTF-8; a single one sends the whole
    // text to the fallback below.
    QTextCodec::ConverterState state;
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return text;
    // Files written by older tools use the local eight-bit code page.
    return QString::fromLocal8Bit(bytes);
}

} // namespace

void IniDocument::parse(const QByteArray &data)
{
    m_sections.clear();
    m_index.clear();
    // Must exist before the first line is handled, since lines are appended to the last section.
    m_sections.append(Section());
    const QString text = decode(data);
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i].toString();
        // Splitting at "\n" leaves the "\r" of a Windows line end on the line.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // "a\nb\n" splits into "a", "b" and an empty piece; keeping that piece would add a blank
        // line with each load and save.
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the text ended with a line break
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            // Takes the text up to the first "]": "[ Main ] x" gives "Main".
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            m_sections.append(s);
            const QString lower = s.name.toLower();
            // With duplicate names the first section answers lookups; later ones stay in the list
            // and are written back.
            if (!m_index.contains(lower))
                m_index.insert(lower, m_sections.size() - 1);
            continue;
        }
        Line line;
        line.raw = raw;
        // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". A line that
        // starts with "=" has no key and stays raw.
        const int eq = t.indexOf(QLatin1Char('='));
        if (!t.startsWith(QLatin1Char(';')) && eq > 0) {
            line.key = t.left(eq).trimmed();
            line.value = unquote(t.mid(eq + 1).trimmed());
        }
        m_sections.last().lines.append(line);
    }
}

QByteArray IniDocument::toByteArray() const
{
    QString out;
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &sec = m_sections[s];
        if (s > 0) {
            out += QLatin1Char('[') + sec.name + QLatin1String("]\n");
        }
        for (const Line &l : sec.lines) {
            // An empty key marks a raw line. For the others the original spacing and quotes are
            // gone: Name = "A" is written as Name=A.
            if (l.key.isEmpty())
                out += l.raw;
            else
                out += l.key + QLatin1Char('=') + l.value;
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

bool IniDocument::load(const QString &fileName)
{
    // Both early exits parse empty data, so nothing of an earlier document remains after a missing
    // or unreadable file.
    QFile f(fileName);
    if (!f.exists()) {
        parse(QByteArray());
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        parse(QByteArray());
        return false;
    }
    parse(f.readAll());
    return true;
}

bool IniDocument::save(const QString &fileName, QString *error) const
{
    return WholeFile::write(fileName, toByteArray(), error);
}

int IniDocument::sectionIndex(const QString &section) const
{
    // Gives -1 or a position from 1 up; lines ahead of the first header cannot be reached by name.
    return m_index.value(section.toLower(), -1);
}

bool IniDocument::hasSection(const QString &section) const
{
    return sectionIndex(section) >= 0;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    for (int s = 1; s < m_sections.size(); ++s)
        names << m_sections[s].name;
    return names;
}

// The pointer leads into m_sections and must not be kept across parse() or setValue(). The first
// matching key wins.
const IniDocument::Line *IniDocument::find(const QString &section, const QString &key) const
{
    const int s = sectionIndex(section);
    if (s < 0)
        return nullptr;
    for (const Line &l : m_sections[s].lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool IniDocument::contains(const QString &section, const QString &key) const
{
    return find(section, key) != nullptr;
}

QString IniDocument::value(const QString &section, const QString &key, const QString &def) const
{
    const Line *l = find(section, key);
    // A key that is present with an empty value gives the empty string, not `def`.
    return l ? l->value : def;
}

int IniDocument::intValue(const QString &section, const QString &key, int def) const
{
    const Line *l = find(section, key);
    if (!l)
        return def;
    QString t = l->value.trimmed();
    bool ok = false;
    int v = 0;
    // "0x1F" gives 31. A bare "0x" is too short for this branch, fails as decimal and ends in
    // `def`, as does a number too large for int.
    if (t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X')))
        v = t.mid(2).toInt(&ok, 16);
    else
        v = t.toInt(&ok, 10);
    return ok ? v : def;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &rawValue)
{
    // A line break inside a value would start a new line of the file.
    QString value = rawValue;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A document that was never parsed lacks section 0; without this the new section would take
    // its place and be written without a header.
    if (m_sections.isEmpty())
        m_sections.append(Section());
    int target = sectionIndex(section);
    if (target < 0) {
        Section sec;
        sec.name = section;
        m_sections.append(sec);
        target = m_sections.size() - 1;
        m_index.insert(section.toLower(), target);
    }
    Section &sec = m_sections[target];
    for (Line &l : sec.lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            // The key keeps its spelling and position in the file.
            l.value = value;
            return;
        }
    Line l;
    l.key = key;
    l.value = value;
    // Keep new keys before trailing blank lines of the section.
    int pos = sec.lines.size();
    while (pos > 0 && sec.lines[pos - 1].key.isEmpty() && sec.lines[pos - 1].raw.trimmed().isEmpty())
        --pos;
    // For the lines "A=1" and one blank, pos goes from 2 to 1 and the new key lands between them.
    sec.lines.insert(pos, l);
}
