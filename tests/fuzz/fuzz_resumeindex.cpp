// Fuzzes the resume store's index reader: the input is the content of "data/data". Every record
// read back must carry a hash that may name a folder, and must stream out and in again intact.

#include <QByteArray>
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

#include "engine/resumeindex.h"

static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QVector<DocInfo> records = ResumeIndex::read(bytes);
    for (const DocInfo &record : records)
        if (!ResumeIndex::isValidHash(record.hash))
            abort();
    const QVector<DocInfo> again = ResumeIndex::read(ResumeIndex::write(records));
    if (again.size() != records.size())
        abort();
    for (int i = 0; i < records.size(); ++i)
        if (again.at(i).hash != records.at(i).hash)
            abort();
    return 0;
}
