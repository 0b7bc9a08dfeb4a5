/*
 * Scans the quoted includes of a source tree and checks them against a table of which folder may
 * include which. allowedRules turns the table into sets for lookup, layeringFaults walks the files
 * and returns one text per fault, and ruleText words the rule that was broken. One test runs the
 * scan over the real tessaro/ tree and expects no faults; the other builds a small tree in a
 * temporary folder and compares the fault texts exactly, so a change of wording or order has to be
 * made there too.
 */
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

// The editor's folders are layers: a folder includes its own headers and those of the folders
// below it, never one above. An upward include fails here with its file and line.

namespace {

// Each folder of tessaro/ and the folders it may include besides its own, lowest first.
const struct {
    const char *folder;
    // Names separated by spaces, spelled as in the folder column. An empty string allows the
    // folder's own headers only.
    const char *mayInclude;
} kAllowed[] = {
    {"app",        ""},
    {"presets",    "app"},
    {"io",         "app"},
    {"render",     "app presets io"},
    {"algorithms", "app presets io render"},
    {"loaders",    "app presets io render algorithms"},
    {"engine",     "app presets io render algorithms loaders"},
    {"tools",      "app presets io render algorithms loaders engine gui"},
    {"gpu",        "app presets io render algorithms loaders engine tools gui"},
    {"panels",     "app presets io render algorithms loaders engine tools gpu gui"},
    {"notices",    "app presets io render algorithms loaders engine tools gpu gui"},
    {"shell",      "app presets io render algorithms loaders engine tools gpu panels notices gui"},
    // The widget kit stands beside the layers and builds on the data and pixel folders only.
    {"gui",        "app presets io render"},
};

// The process roots sit above every layer, each in a folder of its own: the entry point and
// start-up, the build programs and the RAW helper process. They may include anything; no layer
// includes them.
const char *const kRoots[] = {"program", "buildtools", "rawhelper"};

// Folders below tessaro/ that hold no code of the editor.
const char *const kNotCode[] = {"data", "resources"};

using Rules = QHash<QString, QSet<QString>>;

// Maps each folder to the set it may include. The folder itself is not in its set; layeringFaults
// lets own headers through separately.
Rules allowedRules()
{
    Rules rules;
    for (const auto &row : kAllowed) {
        QSet<QString> folders;
        const QString names = QString::fromLatin1(row.mayInclude);
        // Without SkipEmptyParts the empty list of app would become a set holding one empty name.
        for (const QString &f : names.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            folders.insert(f);
        rules.insert(QString::fromLatin1(row.folder), folders);
    }
    return rules;
}

bool isRoot(const QString &folder)
{
    for (const char *root : kRoots) {
        if (folder == QLatin1String(root))
            return true;
    }
    return false;
}

// Walks the table rather than the set, because a QSet has no fixed order: for render the text ends
// in "app, presets, io", whatever the hashing.
QString ruleText(const QString &folder, const Rules &rules)
{
    QStringList order;
    for (const auto &row : kAllowed) {
        if (rules.value(folder).contains(QString::fromLatin1(row.folder)))
            order << QString::fromLatin1(row.folder);
    }
    if (order.isEmpty())
        return QStringLiteral("%1/ includes only its own headers").arg(folder);
    return QStringLiteral("%1/ may include only itself and %2").arg(folder, order.join(QStringLiteral(", ")));
}

// Every fault of the tree under `root` against the rules, one line each.
QStringList layeringFaults(const QString &root)
{
    const Rules rules = allowedRules();

    // Captures the first folder of a quoted include, with blanks allowed around the hash:
    // "render/blur.h" gives render. A header without a folder, an angle-bracket include or a line
    // commented out with // does not match.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"/]+)/[^\"]*\""));
    QStringList faults;
    QSet<QString> unknownFolders;
    const QDir base(root);
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    // QDirIterator gives no fixed order; sorting makes the list of faults the same on every file
    // system.
    files.sort();
    for (const QString &file : files) {
        const QString folder = file.section(QLatin1Char('/'), 0, 0);
        // Files lying directly in the root, such as main.cpp, belong to no layer and are passed
        // over along with the process roots.
        if (!file.contains(QLatin1Char('/')) || isRoot(folder))
            continue;
        bool code = true;
        for (const char *notCode : kNotCode)
            code = code && folder != QLatin1String(notCode);
        if (!code)
            continue;
        if (!rules.contains(folder)) {
            // Reported once per folder, however many files it has; its includes are not examined,
            // since there is no rule to hold them against.
            if (!unknownFolders.contains(folder))
                faults << QStringLiteral("%1/ has no row in the table of allowed includes").arg(folder);
            unknownFolders.insert(folder);
            continue;
        }
        QFile in(base.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) {
            faults << QStringLiteral("%1: cannot be read").arg(file);
            continue;
        }
        int line = 0;
        while (!in.atEnd()) {
            const QString text = QString::fromUtf8(in.readLine());
            // Counted before the match, so the first line is 1 and lines that do not match count
            // as well.
            ++line;
            const QRegularExpressionMatch m = include.match(text);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            const QString header = text.section(QLatin1Char('"'), 1, 1);
            // Has to come before the rules lookup: roots have no row in the table, so the test
            // further down would let them pass as foreign headers.
            if (isRoot(target)) {
                faults << QStringLiteral("%1:%2: includes \"%3\": %4/ is a program root, above every layer")
                              .arg(file)
                              .arg(line)
                              .arg(header, target);
                continue;
            }
            // Other includes with a folder (the plugins' headers) are not the editor's layers.
            if (target == folder || !rules.contains(target) || rules.value(folder).contains(target))
                continue;
            faults << QStringLiteral("%1:%2: includes \"%3\": %4")
                          .arg(file)
                          .arg(line)
                          .arg(header, ruleText(folder, rules));
        }
    }
    return faults;
}

// Creates missing folders on the way. QVERIFY here returns from this helper only; the failure is
// recorded, but the calling test goes on.
void writeFile(const QString &root, const QString &file, const QByteArray &content)
{
    const QString path = QDir(root).filePath(file);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(content);
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private slots:
    void treeKeepsTheOrder()
    {
        const QString root = QStringLiteral(TEST_SOURCE_DIR "/tessaro");
        // A wrong root would give no files and therefore no faults, so a known header is checked
        // first.
        QVERIFY(QFileInfo(root + QStringLiteral("/engine/engine.h")).exists());
        const QStringList faults = layeringFaults(root);
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }

    // A small tree: what passes, what is reported and how.
    void faultsNameFileLineAndRule()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        writeFile(root, "engine/engine.cpp",
                  "#include \"engine/engine.h\"\n"
                  "#include \"render/blur.h\"\n"
                  "#include \"tools/crop.h\"\n"
                  "// #include \"shell/mainwindow.h\"\n"
                  "#include \"colorizer/colorizer.h\"\n");
        writeFile(root, "render/cpu.cpp", "#include \"engine/engine.h\"\n");
        writeFile(root, "gui/slider.cpp", "#include \"render/blur.h\"\n\n  #  include \"engine/engine.h\"\n");
        writeFile(root, "tools/crop.cpp", "#include \"gui/slider.h\"\n#include \"engine/engine.h\"\n");
        writeFile(root, "presets/io.cpp", "#include \"io/reader.h\"\n");
        writeFile(root, "program/main.cpp",
                  "#include \"program/startup.h\"\n#include \"shell/mainwindow.h\"\n");
        writeFile(root, "buildtools/make.cpp", "#include \"panels/x.h\"\n");
        writeFile(root, "rawhelper/main.cpp", "#include \"io/rawprotocol.h\"\n");
        writeFile(root, "shell/window.cpp", "#include \"program/startup.h\"\n");
        writeFile(root, "app/main.cpp", "#include \"shell/mainwindow.h\"\n");
        writeFile(root, "app/tuning.cpp", "#include \"presets/preset.h\"\n");
        // data is skipped without a fault, extras gets the missing-row fault, and main.cpp in the
        // root is ignored.
        writeFile(root, "data/x.h", "#include \"shell/mainwindow.h\"\n");
        writeFile(root, "extras/x.cpp", "#include \"app/tuning.h\"\n");
        writeFile(root, "main.cpp", "#include \"shell/mainwindow.h\"\n");

        const QStringList faults = layeringFaults(root);
        // In the sorted order of the file names, not the order of writing above.
        const QStringList expected = {
            "app/main.cpp:1: includes \"shell/mainwindow.h\": app/ includes only its own headers",
            "app/tuning.cpp:1: includes \"presets/preset.h\": app/ includes only its own headers",
            "engine/engine.cpp:3: includes \"tools/crop.h\": engine/ may include only itself and "
            "app, presets, io, render, algorithms, loaders",
            "extras/ has no row in the table of allowed includes",
            "gui/slider.cpp:3: includes \"engine/engine.h\": gui/ may include only itself and "
            "app, presets, io, render",
            "presets/io.cpp:1: includes \"io/reader.h\": presets/ may include only itself and app",
            "render/cpu.cpp:1: includes \"engine/engine.h\": render/ may include only itself and "
            "app, presets, io",
            "shell/window.cpp:1: includes \"program/startup.h\": program/ is a program root, above "
            "every layer",
        };
        QCOMPARE(faults, expected);
    }
};

TESSARO_TEST_MAIN(TestLayering)
#include "tst_layering.moc"
