/*
 * Writes the XML input that lrelease or rcc reads, runs the tool as a separate process and returns
 * success as a bool. makeQm() and makeRcc() both pass their text through escaped(), find the
 * program with tool() and start it with run(). The input file is closed before the tool starts,
 * since buffered text would otherwise be missing from what the tool reads.
 */
#pragma once
// Qt's own build tools run by tests: lrelease for translation catalogues, rcc for resource
// bundles registered at run time.

#include <QDir>
#include <QFile>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QVector>

namespace QtToolFixture {

inline QString tool(const QString &name)
{
    // The Qt 5 folder is tried before PATH; the result is empty when neither has the tool.
    const QString qt5 = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/qt5/bin")});
    return qt5.isEmpty() ? QStandardPaths::findExecutable(name) : qt5;
}

inline bool run(const QString &program, const QStringList &arguments)
{
    // Empty when tool() found nothing.
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    // Waits up to 30 seconds; the exit code only means something after a normal exit.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

inline QString escaped(QString text)
{
    // The ampersand goes first: replaced last, it would turn "<" into "&amp;lt;".
    return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
}

// Writes "<qmPath>" from (source, translation) pairs of one context; false when lrelease failed.
inline bool makeQm(const QString &qmPath, const QString &context,
                   const QVector<QPair<QString, QString>> &messages)
{
    const QString tsPath = qmPath + QStringLiteral(".ts");
    QFile ts(tsPath);
    if (!ts.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                  "<TS version=\"2.1\" language=\"ru\">\n<context>\n<name>%1</name>\n")
                       .arg(escaped(context));
    for (const auto &message : messages) {
        // Both values go into one arg() call, so a "%2" inside a source text is not taken for a
        // placeholder.
        text += QStringLiteral("<message><source>%1</source><translation>%2</translation></message>\n")
                    .arg(escaped(message.first), escaped(message.second));
    }
    text += QStringLiteral("</context>\n</TS>\n");
    ts.write(text.toUtf8());
    ts.close();
    const bool made = run(tool(QStringLiteral("lrelease")), {QStringLiteral("-silent"), tsPath,
                                                            QStringLiteral("-qm"), qmPath});
    // Removed whether or not lrelease succeeded.
    QFile::remove(tsPath);
    return made && QFile::exists(qmPath);
}

// Builds a binary resource bundle holding `files` (paths inside the bundle, from `root`).
inline bool makeRcc(const QString &rccPath, const QString &root, const QStringList &files)
{
    // rcc resolves relative file entries against the folder of the .qrc, so it has to lie in root.
    const QString qrcPath = QDir(root).filePath(QStringLiteral("bundle.qrc"));
    QFile qrc(qrcPath);
    if (!qrc.open(QIODevice::WriteOnly))
        return false;
    QString text = QStringLiteral("<RCC><qresource prefix=\"/\">\n");
    for (const QString &file : files)
        text += QStringLiteral("<file>%1</file>\n").arg(escaped(file));
    text += QStringLiteral("</qresource></RCC>\n");
    qrc.write(text.toUtf8());
    qrc.close();
    return run(tool(QStringLiteral("rcc")),
               {QStringLiteral("-binary"), qrcPath, QStringLiteral("-o"), rccPath});
}

} // namespace QtToolFixture
