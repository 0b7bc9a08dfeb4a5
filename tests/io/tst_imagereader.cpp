/*
 * Runs ImageReader against files built in a temporary folder: it reads their metadata, saves
 * pictures with it and inspects the result. Sources are JPEG, PNG, TIFF and DNG files put together
 * by the fixtures or by Qt and then, for IPTC, edited through Exiv2. What was saved is read back
 * by a second ImageReader, by Qt, by Exiv2 or by the small byte parsers at the top, so reader and
 * writer are not just checked against each other. The tests share one folder and the static
 * switches for the direct JPEG and PNG writers, which have to be on again when a test ends. Checks
 * that need Exiv2 are compiled in only with TESSARO_HAVE_EXIV2.
 */
#include "smalldisk.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <cstring>

#ifdef TESSARO_HAVE_EXIV2
#include <exiv2/exiv2.hpp>
#endif

#include "app/messagelog.h"
#include "io/imageopen.h"
#include "io/imagereader.h"
#include "io/pngwriter.h"
#include "iofixtures.h"

using namespace IoFixtures;

namespace {

// EXIF tag numbers, kept unscoped so they convert to the int columns of the data tables.
// GpsLatitudeRef has its meaning only inside the GPS directory, which is why cameraExif() names a
// directory with nearly every value.
enum Tag : quint16 {
    Make = 0x010F,
    Model = 0x0110,
    Orientation = 0x0112,
    DateTime = 0x0132,
    Artist = 0x013B,
    XPComment = 0x9C9C,
    ExposureTime = 0x829A,
    FNumber = 0x829D,
    Iso = 0x8827,
    FocalLength = 0x920A,
    GpsLatitudeRef = 0x0001,
};

// A photo as a camera writes it: stored level, EXIF saying it was held upright.
ExifBlock cameraExif(int orientation = 6)
{
    // The rationals are stored unreduced so that reading them has work to do: 28/10 has to become
    // 2.8, 10/1250 has to become 1/125 and 505/10, which is 50.5, has to become 51. Artist and
    // XPComment hold non-ASCII letters, one as UTF-8 and the other through xpText(). Tests that
    // must not have their pixels turned pass orientation 1.
    ExifBlock exif;
    exif.ascii(ExifBlock::Ifd0, Make, "Synth")
        .ascii(ExifBlock::Ifd0, Model, "S-1")
        .ascii(ExifBlock::Ifd0, DateTime, "2021:06:01 12:30:00")
        .shortValue(ExifBlock::Ifd0, Orientation, quint16(orientation))
        .ascii(ExifBlock::Ifd0, Artist, QString::fromUtf8("Zo\u00eb").toUtf8())
        .xpText(XPComment, QString::fromUtf8("h\u00e9llo w\u00f6rld"))
        .rational(ExifBlock::ExifIfd, FNumber, 28, 10)
        .rational(ExifBlock::ExifIfd, ExposureTime, 10, 1250)
        .rational(ExifBlock::ExifIfd, FocalLength, 505, 10)
        .shortValue(ExifBlock::ExifIfd, Iso, 200)
        .ascii(ExifBlock::GpsIfd, GpsLatitudeRef, "N");
    return exif;
}

// Compares the centres of the 8 x 8 cells of cellImage(): JPEG blurs only their edges.
bool sameCells(const QImage &a, const QImage &b)
{
    // Has to come first: the loops take their bounds from a alone and would otherwise ask b for
    // pixels outside it.
    if (a.size() != b.size())
        return false;
    // Starting at 4 and stepping by 8 lands in the middle of a cell. A 32 x 24 picture is sampled
    // at x = 4, 12, 20, 28 and y = 4, 12, 20, which makes twelve points.
    for (int y = 4; y < a.height(); y += 8)
        for (int x = 4; x < a.width(); x += 8) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // A channel may be off by up to 12 of 255, room for JPEG quantisation; a turned or
            // shifted picture moves whole cells and goes far beyond that.
            if (qAbs(p.red() - q.red()) > 12 || qAbs(p.green() - q.green()) > 12 || qAbs(p.blue() - q.blue()) > 12)
                return false;
        }
    return true;
}

// The console lines the message log writes for `messages`.
QString consoleLines(const QStringList &messages)
{
    // Without a temporary file the result is an empty string, in which a caller finds no line at
    // all.
    FILE *console = std::tmpfile();
    if (!console)
        return QString();
    // The hook sends console output to the temporary file until resetHooks(). The handler is
    // called directly instead of through qDebug(), so it makes no difference that a MessageCatcher
    // may be installed at the time.
    MessageLog::hooks().console = console;
    for (const QString &message : messages)
        messageHandler(QtDebugMsg, QMessageLogContext(), message);
    MessageLog::resetHooks();
    // C requires a repositioning call between writing to a stream and reading from it; this one
    // also goes back to the first line.
    std::rewind(console);
    QByteArray text;
    char buffer[4096];
    size_t n;
    // Reads in blocks of up to 4096 bytes; a short block is still appended, and the loop ends when
    // nothing more comes.
    while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
        text.append(buffer, int(n));
    // Closing a tmpfile() stream also deletes the file behind it.
    std::fclose(console);
    return QString::fromUtf8(text);
}

// A JPEG with an empty extra segment, so it brings no EXIF of its own. It serves as the thumbnail
// inside other files and as a bare source for the IPTC tests.
QByteArray smallJpeg(const QImage &image)
{
    return jpegWithSegment(image, QByteArray(), 90);
}

// What writtenExif() found. readable stays false in a build without Exiv2, which separates "no
// such tag" from "nobody looked".
struct WrittenExif {
    bool readable = false;
    int orientation = 0; // 0 when absent
    bool hasGps = false;
    bool hasMake = false;
    bool hasArtist = false;
    QString artist;
    QString xpComment;
};

// Reads what a written file carries, independently of FreeImage.
WrittenExif writtenExif(const QString &path)
{
    // The defaults already describe a file without tags, so the loop only has to record what it
    // meets, and the order of the tags does not matter.
    WrittenExif out;
#ifdef TESSARO_HAVE_EXIV2
    // Exiv2 reports a file it cannot open by throwing, so a path handed in here must be that of a
    // picture already saved.
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    out.readable = true;
    // One entry in the GPS directory is enough to set hasGps. The pointer to that directory is
    // listed under the Image group, so a pointer alone does not count.
    for (const Exiv2::Exifdatum &d : exif) {
        if (d.key() == "Exif.Image.Orientation")
            out.orientation = int(d.toLong());
        else if (d.groupName() == "GPSInfo")
            out.hasGps = true;
        else if (d.key() == "Exif.Image.Make")
            out.hasMake = true;
        else if (d.key() == "Exif.Image.Artist") {
            out.hasArtist = true;
            // Going through c_str() ends the text at the first NUL, so a stored terminator cannot
            // get into the string that is compared.
            const std::string s = d.toString();
            out.artist = QString::fromUtf8(s.c_str());
        } else if (d.key() == "Exif.Image.XPComment") {
            // XPComment is a plain byte array holding UTF-16 in little-endian order, so the bytes
            // are copied out raw and joined in pairs: 0x68 0x00 gives 0x0068, the letter h.
            // Decoding stops at a zero unit, and the bound i + 1 drops an odd last byte instead of
            // reading past the array.
            QByteArray bytes(int(d.size()), '\0');
            d.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::littleEndian);
            for (int i = 0; i + 1 < bytes.size(); i += 2) {
                const ushort unit = ushort(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8));
                if (!unit)
                    break;
                out.xpComment += QChar(unit);
            }
        }
    }
#else
    Q_UNUSED(path);
#endif
    return out;
}

// The chunks of a PNG stream other than its image data, each whole (length, type, data, CRC), and
// how many image-data chunks there were; empty when the stream does not parse.
QList<QByteArray> pngChunksBesideData(const QByteArray &png, int *dataChunks)
{
    // Walks the stream chunk by chunk. The IDAT chunks are merely counted because two encoders may
    // cut and compress the same pixels differently, while the other chunks can be compared byte
    // for byte.
    QList<QByteArray> chunks;
    *dataChunks = 0;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return chunks;
    int at = 8;
    // Twelve bytes are the smallest chunk: four of length, four of type, no data and four of CRC.
    while (at + 12 <= png.size()) {
        const auto *p = reinterpret_cast<const uchar *>(png.constData() + at);
        // The length is big-endian. Widening the first byte before the shift keeps a value of
        // 0x80000000 or more positive, so the check below rejects it. An IHDR has 00 00 00 0D,
        // that is 13, and takes up 25 bytes in all.
        const qint64 length = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        // Subtracting from the size rather than adding to the length keeps the comparison free of
        // overflow, and it must pass before the length is narrowed to int.
        if (length > png.size() - at - 12)
            return {};
        const QByteArray chunk = png.mid(at, int(length) + 12);
        if (chunk.mid(4, 4) == "IDAT")
            ++*dataChunks;
        else
            chunks.append(chunk);
        at += int(length) + 12;
    }
    // A remainder of 1 to 11 bytes ends the loop too, but then the position is short of the end
    // and the stream counts as unparsable.
    return at == png.size() ? chunks : QList<QByteArray>();
}

// An XMP packet of about `bytes` bytes whose elements nest `depth` levels deep.
QByteArray xmpPacket(int depth, int bytes)
{
    // The three wrapper elements are levels 1 to 3, so the loops start at 4 and a depth of 12 adds
    // eight nested dc:n elements. The word "marker" is what xmpCarriedOnlyWhenWritable() looks for
    // in the saved file.
    QByteArray packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                        "<dc:source>marker</dc:source>";
    // The opening and closing loops must run over the same range or the packet is no longer
    // well-formed XML. A depth of 4 or less adds nothing.
    for (int i = 4; i < depth; ++i)
        packet += "<dc:n rdf:parseType='Resource'>";
    for (int i = 4; i < depth; ++i)
        packet += "</dc:n>";
    // The bulk: <!-- ... --> does not nest.
    if (packet.size() < bytes)
        packet += "<!--" + QByteArray(bytes - packet.size(), 'x') + "-->";
    // The closing tags come on top of the requested size, as do the seven characters that delimit
    // the filler comment, so a padded packet ends slightly above `bytes`.
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    return packet;
}

// The XMP segments of a JPEG: the packets of the APP1 segments that carry the XMP namespace.
QList<QByteArray> jpegXmpSegments(const QByteArray &jpeg)
{
    // The length is given because the namespace ends in a NUL that belongs to the header: 28
    // characters and the NUL make 29. Without the count the constructor would stop before it, and
    // the NUL would stay at the front of each packet.
    static const QByteArray header("http://ns.adobe.com/xap/1.0/\0", 29);
    QList<QByteArray> packets;
    // Starts behind the two-byte SOI marker, which has no length field.
    int pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int marker = uchar(jpeg[pos + 1]);
        // After SOS comes entropy-coded data that has no segment lengths, and EOI has no length
        // either, so the walk has to stop at both.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The stored length counts its own two bytes but not the marker. A length of 16 therefore
        // means 14 bytes of payload, and the next marker lies 18 bytes further on.
        const int length = uchar(jpeg[pos + 2]) << 8 | uchar(jpeg[pos + 3]);
        const QByteArray payload = jpeg.mid(pos + 4, length - 2);
        if (marker == 0xE1 && payload.startsWith(header))
            packets << payload.mid(header.size());
        pos += 2 + length;
    }
    return packets;
}

#ifdef TESSARO_HAVE_EXIV2
// The IPTC datasets of a file as "Name=value", in file order.
QStringList iptcOf(const QString &path)
{
    // Returns an empty list for a file without IPTC, which is what the tests for left-out blocks
    // compare with.
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QStringList out;
    // The "Name=value" form is the one the tests build their sources from, so a whole list can be
    // compared at once, repeats and order included.
    for (const Exiv2::Iptcdatum &datum : image->iptcData())
        out << QString::fromStdString(datum.tagName() + '=' + datum.toString());
    return out;
}

// One dataset of the application record.
QByteArray iptcDataset(int number, const QByteArray &value)
{
    // Layout: the 0x1C marker, record 2, the dataset number, the length as two big-endian bytes,
    // then the value. An eight-byte value under number 118 starts 1C 02 76 00 08. The length bytes
    // are at offsets 3 and 4, which damagedIptcSaved() relies on.
    return QByteArray("\x1C\x02", 2) + char(number) + char(value.size() >> 8) + char(value.size() & 0xFF) + value;
}

// An IPTC block as the Photoshop resource a JPEG's APP13 segment carries.
QByteArray photoshopIptc(const QByteArray &block)
{
    // Signature, resource number 0x0404 and an empty name padded to two bytes make eight bytes.
    // The four size bytes then follow at offsets 8 to 11, so the lowest one is at 11, where
    // damagedIptcSaved() changes it.
    QByteArray resource("8BIM\x04\x04\0\0", 8);
    for (int shift = 24; shift >= 0; shift -= 8)
        resource += char((block.size() >> shift) & 0xFF);
    resource += block;
    // Resource data is padded to an even length, but the size written above stays that of the
    // unpadded block: a block of 35 bytes says 35 and takes up 36.
    if (block.size() % 2)
        resource += '\0';
    return resource;
}
#endif

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot of the same name ending
// in _data where there is one. A failing check returns from the slot it stands in, so shared state
// has to be put back before the check.
class TestImageReader : public QObject {
    Q_OBJECT
private:
    // One folder for the whole run, deleted with the object. Rows of a test overwrite each other's
    // files, and missing.jpg and broken.jpg must stay names that no test writes.
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Reads the file and returns whether fillMeta was emitted.
    static bool read(ImageReader &reader, const QString &path)
    {
        // The spy is connected before the start so that a quick read cannot emit unseen. It
        // records directly in the emitting thread, so the count is final once wait() returns and
        // no event loop is needed. Comparing with 1 also turns down a signal sent twice.
        QSignalSpy filled(&reader, &ImageReader::fillMeta);
        reader.setPath(path);
        reader.start();
        reader.wait();
        return filled.count() == 1;
    }

private slots:
    void formatRational_data()
    {
        // Below one the text is "1/n", with n the denominator divided by the numerator and cut to
        // a whole number: 10/3 gives 3 and 10/4 gives 2. From one upwards it is a plain decimal
        // number. A zero denominator gives empty text instead of a division.
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<QString>("text");
        QTest::newRow("1/125") << 1 << 125 << "1/125";
        QTest::newRow("10/1250") << 10 << 1250 << "1/125";
        QTest::newRow("3/10 truncates") << 3 << 10 << "1/3";
        QTest::newRow("4/10 truncates") << 4 << 10 << "1/2";
        QTest::newRow("5/2") << 5 << 2 << "2.5";
        QTest::newRow("2/1") << 2 << 1 << "2";
        QTest::newRow("30/1") << 30 << 1 << "30";
        QTest::newRow("equal") << 7 << 7 << "1";
        QTest::newRow("zero numerator") << 0 << 5 << "0";
        QTest::newRow("zero denominator") << 5 << 0 << "";
    }

    void formatRational()
    {
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(QString, text);
        // The leading :: is needed because the slot has the same name and would hide the free
        // function.
        QCOMPARE(::formatRational(numerator, denominator), text);
    }

    void formatFNumber_data()
    {
        // A value goes to the nearest stop, and a tie goes up: 2.6 lies below 2.65, the middle of
        // 2.5 and 2.8, and 2.65 itself already gives 2.8. Values off either end are held at the
        // first or last stop.
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below the first stop") << 0.5f << "0.7";
        QTest::newRow("first stop") << 0.7f << "0.7";
        QTest::newRow("below a midpoint") << 2.6f << "2.5";
        QTest::newRow("on a midpoint") << 2.65f << "2.8";
        // As a float, 2.8 is stored a hair below 2.8. A search that took the next lower stop would
        // answer 2.5 here.
        QTest::newRow("just under a stop") << 2.8f << "2.8";
        QTest::newRow("whole stop") << 8.0f << "8";
        QTest::newRow("between 5.6 and 6.3") << 5.9f << "5.6";
        // The last stop itself reads "90.0" while anything above it reads "90". The two spellings
        // are expected separately, here and in rationalTags_data().
        QTest::newRow("last stop itself") << 90.0f << "90.0";
        QTest::newRow("above the last stop") << 95.0f << "90";
    }

    void formatFNumber()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(::formatFNumber(value), text);
        // Fixes the length of the stop table, so adding or dropping a stop shows up even when none
        // of the rows above touches it.
        QCOMPARE(ImageReader::fNumbers().size(), 44);
    }

    void readsCameraData()
    {
        const QString path = file("camera.jpg");
        // The thumbnail is two cells of eight pixels wide, hence the width of 16 expected below.
        QVERIFY(writeFile(path, jpegWithSegment(cellImage(), cameraExif().thumbnail(smallJpeg(cellImage(2, 2))).app1())));
        ImageReader reader;
        QVERIFY(read(reader, path));
        // The whole map is compared, so an extra entry fails as well. Artist and XPComment are
        // absent from it because they are handed out through author() and comment().
        const QMap<QString, QString> expected = {
            {"Make", "Synth"},     {"Model", "S-1"},          {"DateTime", "2021:06:01 12:30:00"},
            {"Orientation", "6"},  {"FNumber", "2.8"},        {"ExposureTime", "1/125"},
            {"FocalLength", "51"}, {"ISOSpeedRatings", "200"}};
        QCOMPARE(reader.metadata(), expected);
        QCOMPARE(reader.author(), QString::fromUtf8("Zo\u00eb"));
        QCOMPARE(reader.comment(), QString::fromUtf8("h\u00e9llo w\u00f6rld"));
        QCOMPARE(reader.thumbnailWidth(), 16);
        QVERIFY(reader.hasMetadataCarrier());
        QCOMPARE(reader.path(), path);

        // Resolution comes from the file; a PNG without a thumbnail has none.
        QImage png = cellImage();
        // 11811 dots per metre times 0.0254 is 299.9994, which has to come out as 300 dpi.
        png.setDotsPerMeterX(11811);
        png.setDotsPerMeterY(11811);
        QVERIFY(png.save(file("dpi.png")));
        QVERIFY(read(reader, file("dpi.png")));
        QCOMPARE(reader.dpi(), 300);
        QCOMPARE(reader.thumbnailWidth(), -1);
        // The map is the opener's to clear: a second read adds to it.
        QCOMPARE(reader.metadataValue("Make"), QString("Synth"));
        // Unlike the map, the author belongs to the last file read, and this PNG has none.
        QVERIFY(reader.author().isEmpty());

        // Camera RAW files are read too.
        QVERIFY(writeDng(file("camera.dng"), 6, true));
        // Because reads add up, the entries of the JPEG have to go before the next file is read.
        reader.clearMetadata();
        QVERIFY(read(reader, file("camera.dng")));
        QVERIFY(reader.hasMetadataCarrier());
    }

    void rationalTags_data()
    {
        // The same formatting as in formatRational() and formatFNumber(), now reached through a
        // real EXIF block, where the reader also decides whether a value is stored at all.
        QTest::addColumn<int>("tag");
        QTest::addColumn<uint>("numerator");
        QTest::addColumn<uint>("denominator");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // empty: not stored
        QTest::newRow("FNumber 28/10") << int(FNumber) << 28u << 10u << "FNumber" << "2.8";
        // 2.7 lies above the middle of 2.5 and 2.8, so it goes up, while 26/10 in the next row
        // goes down.
        QTest::newRow("FNumber 27/10") << int(FNumber) << 27u << 10u << "FNumber" << "2.8";
        QTest::newRow("FNumber 26/10") << int(FNumber) << 26u << 10u << "FNumber" << "2.5";
        QTest::newRow("FNumber 1/2") << int(FNumber) << 1u << 2u << "FNumber" << "0.7";
        QTest::newRow("FNumber 95/1") << int(FNumber) << 95u << 1u << "FNumber" << "90";
        QTest::newRow("FNumber 90/1") << int(FNumber) << 90u << 1u << "FNumber" << "90.0";
        QTest::newRow("FNumber 28/0") << int(FNumber) << 28u << 0u << "FNumber" << "";
        QTest::newRow("ExposureTime 10/1250") << int(ExposureTime) << 10u << 1250u << "ExposureTime" << "1/125";
        QTest::newRow("ExposureTime 4/10") << int(ExposureTime) << 4u << 10u << "ExposureTime" << "1/2";
        QTest::newRow("ExposureTime 30/1") << int(ExposureTime) << 30u << 1u << "ExposureTime" << "30";
        // formatRational() itself turns a zero numerator into "0", but an exposure time of zero is
        // not stored.
        QTest::newRow("ExposureTime 0/1") << int(ExposureTime) << 0u << 1u << "ExposureTime" << "";
        QTest::newRow("ExposureTime 5/0") << int(ExposureTime) << 5u << 0u << "ExposureTime" << "";
        // 50.5 mm is rounded to a whole number, the half going up.
        QTest::newRow("FocalLength 505/10") << int(FocalLength) << 505u << 10u << "FocalLength" << "51";
        QTest::newRow("FocalLength 35/1") << int(FocalLength) << 35u << 1u << "FocalLength" << "35";
        QTest::newRow("FocalLength 35/0") << int(FocalLength) << 35u << 0u << "FocalLength" << "";
    }

    void rationalTags()
    {
        QFETCH(int, tag);
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(QString, key);
        QFETCH(QString, text);
        ExifBlock exif;
        exif.rational(ExifBlock::ExifIfd, quint16(tag), numerator, denominator);
        const QString path = file("rational.jpg");
        QVERIFY(writeFile(path, jpegWithSegment(cellImage(), exif.app1())));
        ImageReader reader;
        QVERIFY(read(reader, path));
        // metadataValue() gives empty text for a key that is not there, so on its own it could not
        // tell an absent entry from one stored empty; this line does.
        QCOMPARE(reader.metadata().contains(key), !text.isEmpty());
        QCOMPARE(reader.metadataValue(key), text);
    }

    // Tags with another type or a shorter value than expected are not read past their bytes.
    void malformedTags_data()
    {
        // Every row is a tag whose type, count or bytes do not fit what the reader expects. The
        // rows fall in two groups: a wrong type makes the tag count as absent, while text without
        // a proper end is still taken, up to its count or its first NUL.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text"); // "<absent>" when not stored
        const QString absent = "<absent>";
        QTest::newRow("FNumber as SHORT") << int(FNumber) << int(Short) << 1 << ExifBlock::le16(28) << "FNumber" << absent;
        QTest::newRow("FNumber as one BYTE") << int(FNumber) << int(Byte) << 1 << QByteArray("\x1C", 1) << "FNumber"
                                             << absent;
        // The number would be a valid orientation; it is refused for its type alone. SHORT is the
        // type the standard gives this tag.
        QTest::newRow("Orientation as LONG") << int(Orientation) << int(Long) << 1 << ExifBlock::le32(6)
                                             << "Orientation" << absent;
        QTest::newRow("Orientation as ASCII") << int(Orientation) << int(Ascii) << 2 << QByteArray("6\0", 2)
                                              << "Orientation" << absent;
        QTest::newRow("ISO as RATIONAL") << int(Iso) << int(Rational) << 1
                                         << ExifBlock::le32(200) + ExifBlock::le32(1) << "ISOSpeedRatings" << absent;
        // Five bytes and no terminator: the count has to end the text, not a search for a NUL.
        QTest::newRow("Make without NUL") << int(Make) << int(Ascii) << 5 << QByteArray("Synth") << "Make"
                                          << "Synth";
        QTest::newRow("Make with inner NUL") << int(Make) << int(Ascii) << 6 << QByteArray("Sy\0nth", 6) << "Make"
                                             << "Sy";
        QTest::newRow("Make as SHORT") << int(Make) << int(Short) << 1 << ExifBlock::le16(0x4141) << "Make" << absent;
        // The digit 1 is written as \x31 because a hex escape takes in the hex digits after it, so
        // \xE9 followed by a plain 1 would be read as one number. The byte 0xE9 followed by a
        // digit is not valid UTF-8, so the text has to be taken as Latin-1.
        QTest::newRow("Latin-1 Model") << int(Model) << int(Ascii) << 4 << QByteArray("D\xE9\x31\0", 4) << "Model"
                                       << QString::fromUtf8("D\u00e91");
        // The fifth byte is half a UTF-16 unit and has to be dropped.
        QTest::newRow("XPComment odd length") << int(XPComment) << int(Byte) << 5 << QByteArray("h\0i\0x", 5)
                                              << "comment" << "hi";
        QTest::newRow("XPComment without NUL") << int(XPComment) << int(Byte) << 4 << QByteArray("o\0k\0", 4)
                                               << "comment" << "ok";
        QTest::newRow("XPComment as ASCII") << int(XPComment) << int(Ascii) << 3 << QByteArray("ab\0", 3)
                                            << "comment" << "";
        QTest::newRow("Artist as BYTE") << int(Artist) << int(Byte) << 3 << QByteArray("Bob", 3) << "author" << "";
    }

    void malformedTags()
    {
        QFETCH(int, tag);
        QFETCH(int, type);
        QFETCH(int, count);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QString, text);
        ExifBlock exif;
        // FNumber and Iso belong in the Exif sub-directory, the other tags used here in the main
        // one. A tag in the wrong directory could be reported absent for that reason and not for
        // its malformed value.
        const bool inExifIfd = tag == FNumber || tag == Iso;
        exif.raw(inExifIfd ? ExifBlock::ExifIfd : ExifBlock::Ifd0, quint16(tag), quint16(type), quint32(count), bytes);
        const QString path = file("malformed.jpg");
        QVERIFY(writeFile(path, jpegWithSegment(cellImage(), exif.app1())));
        ImageReader reader;
        // A malformed tag costs that tag alone; the read as a whole still counts as successful.
        QVERIFY(read(reader, path));
        // The author and the comment are not in the metadata map, so these two keys stand for the
        // accessor to ask.
        if (key == "comment")
            QCOMPARE(reader.comment(), text);
        else if (key == "author")
            QCOMPARE(reader.author(), text);
        else
            QCOMPARE(reader.metadata().value(key, "<absent>"), text);
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written. The garbage row starts with the JPEG
        // signature, so it passes for a JPEG until it is decoded.
        QTest::newRow("missing") << "missing.jpg" << QByteArray();
        QTest::newRow("garbage") << "garbage.jpg" << QByteArray("\xFF\xD8\xFF not a jpeg at all");
        QTest::newRow("unknown type") << "notes.txt" << QByteArray("plain text");
    }

    // A failed read forgets the previous file's author, comment, thumbnail and metadata copy,
    // emits nothing and keeps the resolution.
    void unreadableFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        ImageReader reader;
        QImage withDpi = cellImage();
        withDpi.setDotsPerMeterX(11811);
        withDpi.setDotsPerMeterY(11811);
        const QString good = file("good.jpg");
        // Fills every field first. On a fresh reader the checks for emptiness further down would
        // pass without the failed read clearing anything.
        QVERIFY(writeFile(good, jpegWithSegment(withDpi, cameraExif().thumbnail(smallJpeg(cellImage(2, 2))).app1())));
        QVERIFY(read(reader, good));
        QCOMPARE(reader.dpi(), 300);

        const QString path = file(name);
        if (!content.isEmpty())
            QVERIFY(writeFile(path, content));
        // Installed after the good read, so what it holds comes from the failed one.
        TestSupport::MessageCatcher log;
        QVERIFY(!read(reader, path));
        QVERIFY(log.contains("FreeImage: can't open file"));
        QVERIFY(log.contains(path));
        QVERIFY(!reader.hasMetadataCarrier());
        QCOMPARE(reader.thumbnailWidth(), -1);
        QVERIFY(reader.author().isEmpty());
        QVERIFY(reader.comment().isEmpty());
        // The resolution is the exception: it still has the value of the good file.
        QCOMPARE(reader.dpi(), 300);
    }

    // The opener reads into a fresh reader and keeps it only when the photo opens.
    void swapResults()
    {
        const QString first = file("first.jpg");
        const QString second = file("second.jpg");
        QVERIFY(writeFile(first, jpegWithSegment(cellImage(), cameraExif(6).app1())));
        ExifBlock other;
        other.ascii(ExifBlock::Ifd0, Make, "Other").ascii(ExifBlock::Ifd0, Artist, "Ann");
        QVERIFY(writeFile(second, jpegWithSegment(cellImage(), other.app1())));

        ImageReader current;
        // A setting of the reader, not a result of a read; the checks at the end show that it
        // stays with its reader when the results change hands.
        current.setDeleteGps(true);
        QVERIFY(read(current, first));
        {
            ImageReader fresh;
            // broken.jpg does not exist. The failed read happens in its own object, so the current
            // photo's data has to come through untouched.
            QVERIFY(!read(fresh, file("broken.jpg")));
        }
        QCOMPARE(current.metadataValue("Make"), QString("Synth"));
        QVERIFY(current.hasMetadataCarrier());

        ImageReader fresh;
        fresh.setPath(second);
        fresh.start();
        // Called with no wait() before it, so the read of the second file may still be going on.
        current.swapResults(fresh); // waits for the running read
        QCOMPARE(current.path(), second);
        QCOMPARE(current.metadataValue("Make"), QString("Other"));
        // The second file has no Orientation. Were the maps merged instead of exchanged, the 6 of
        // the first photo would turn the next picture wrongly.
        QVERIFY(!current.metadata().contains("Orientation"));
        QCOMPARE(current.author(), QString("Ann"));
        QVERIFY(current.deleteGps());
        // It is a true exchange: the other reader now holds the first photo's data, but not its
        // GPS setting.
        QCOMPARE(fresh.metadataValue("Orientation"), QString("6"));
        QVERIFY(!fresh.deleteGps());
    }

    // Results are only handed out once the read is over; destruction waits for it.
    void waitsForRunningRead()
    {
        const QString path = file("wait.jpg");
        QVERIFY(writeFile(path, jpegWithSegment(cellImage(), cameraExif(8).app1())));
        // Twenty rounds give the accessor many chances to be called before the thread is done; an
        // unguarded one would then return empty text.
        for (int i = 0; i < 20; ++i) {
            ImageReader reader;
            reader.setPath(path);
            reader.start();
            QCOMPARE(reader.metadataValue("Orientation"), QString("8"));
        }
        // Nothing is compared here. The reader leaves its scope straight after start(), and the
        // test passes if destroying it during the read does no harm.
        for (int i = 0; i < 20; ++i) {
            ImageReader reader;
            reader.setPath(path);
            reader.start();
        }
    }

    void saveOptions_data()
    {
        // The columns from storedLevel on are the expected outcome. Where the EXIF block is kept,
        // the tag stays 6 and the pixels must go back to the stored layout, or viewers would turn
        // them a second time. Where it is dropped or the format is not JPEG, the pixels have to
        // stay upright.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("deleteMetadata");
        QTest::addColumn<bool>("deleteExif");
        QTest::addColumn<bool>("deleteGps");
        QTest::addColumn<bool>("storedLevel"); // pixels turned back into the source's stored layout
        QTest::addColumn<int>("orientationTag");
        QTest::addColumn<bool>("gps");
        QTest::addColumn<bool>("make");
        QTest::newRow("jpeg, all kept") << "jpg" << false << false << false << true << 6 << true << true;
        QTest::newRow("jpeg, metadata deleted") << "jpg" << true << false << false << false << 0 << false << false;
        QTest::newRow("jpeg, EXIF deleted") << "jpg" << false << true << false << false << 0 << false << false;
        QTest::newRow("jpeg, GPS deleted") << "jpg" << false << false << true << true << 6 << false << true;
        // For formats other than JPEG the last three columns are not looked at, since the test
        // returns before the tag checks.
        QTest::newRow("png") << "png" << false << false << false << false << 0 << false << false;
        QTest::newRow("tiff") << "tif" << false << false << false << false << 0 << false << false;
        QTest::newRow("bmp") << "bmp" << false << false << false << false << 0 << false << false;
    }

    // A photo held upright is opened turned; saving it must show the same way again.
    void saveOptions()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, deleteMetadata);
        QFETCH(bool, deleteExif);
        QFETCH(bool, deleteGps);
        QFETCH(bool, storedLevel);
        QFETCH(int, orientationTag);
        QFETCH(bool, gps);
        QFETCH(bool, make);
        const QImage stored = cellImage();
        const QString source = file("upright.jpg");
        QVERIFY(writeFile(source, jpegWithSegment(stored, cameraExif(6).app1())));

        ImageReader reader;
        QVERIFY(read(reader, source));
        QImage shown;
        QVERIFY(ImageOpen::decodeImage(source, false, shown));
        // Orientation 6 is a quarter turn, so the stored 32 x 24 become 24 x 32 on screen.
        shown = ImageOpen::toRgb888(ImageOpen::applyOrientation(shown, ImageOpen::orientationValue(reader.metadata())));
        QCOMPARE(shown.size(), QSize(24, 32));
        const QImage upright = shown;

        reader.setDeleteMetadata(deleteMetadata);
        reader.setDeleteExif(deleteExif);
        reader.setDeleteGps(deleteGps);
        // The check mark lies outside Latin-1, so the comment fails if it is squeezed into eight
        // bits on the way. Both texts are expected in the saved JPEG even in the rows that delete
        // the metadata or the EXIF block.
        reader.setAuthor(QString::fromUtf8("Ann \u00d6"));
        reader.setComment(QString::fromUtf8("a comment \u2713"));
        const QString target = file("saved." + suffix);
        // save() may turn the picture it is given, so it gets a copy and the upright one stays
        // available for comparison.
        QImage image = shown;
        QVERIFY(reader.save(&image, target, suffix == "jpg" ? 95 : 0));

        // The caller sees the pixels that were written.
        QCOMPARE(image.size(), storedLevel ? QSize(32, 24) : QSize(24, 32));
        // QImage does not apply the orientation tag when it loads a file, so this shows the pixels
        // as they are stored.
        QImage written(target);
        QVERIFY(!written.isNull());
        written = ImageOpen::toRgb888(written);
        const QImage reference = storedLevel ? stored : upright;
        QCOMPARE(written.size(), reference.size());
        // JPEG is lossy and can be compared only at the cell centres; the other formats have to
        // match exactly.
        if (suffix == "jpg")
            QVERIFY(sameCells(written, reference));
        else
            QCOMPARE(written, reference);

        // The tags are checked for JPEG alone.
        if (suffix != "jpg")
            return;
#ifndef TESSARO_HAVE_EXIV2
        QSKIP("no EXIF library to read the written tags");
#endif
        const WrittenExif exif = writtenExif(target);
        QVERIFY(exif.readable);
        QCOMPARE(exif.orientation, orientationTag);
        QCOMPARE(exif.hasGps, gps);
        QCOMPARE(exif.hasMake, make);
        QCOMPARE(exif.artist, QString::fromUtf8("Ann \u00d6"));
        QCOMPARE(exif.xpComment, QString::fromUtf8("a comment \u2713"));

        // The editor's own reader sees the same.
        ImageReader again;
        QVERIFY(read(again, target));
        QCOMPARE(again.author(), QString::fromUtf8("Ann \u00d6"));
        QCOMPARE(again.comment(), QString::fromUtf8("a comment \u2713"));
        // An orientation of 0 stands for no tag, for which the reader gives empty text and not
        // "0".
        QCOMPARE(again.metadataValue("Orientation"), orientationTag ? QString::number(orientationTag) : QString());
    }

    void saveThumbnailAndResolution()
    {
        const QString withThumb = file("thumb.jpg");
        const QString without = file("nothumb.jpg");
        // Orientation 1 keeps any turning out of this test.
        QVERIFY(writeFile(withThumb, jpegWithSegment(cellImage(), cameraExif(1).thumbnail(smallJpeg(cellImage(2, 2))).app1())));
        QVERIFY(writeFile(without, jpegWithSegment(cellImage(), cameraExif(1).app1())));

        ImageReader reader;
        QVERIFY(read(reader, withThumb));
        reader.setDpi(300);
        QImage image = ImageOpen::toRgb888(QImage(withThumb));
        QVERIFY(reader.save(&image, file("out-thumb.jpg"), 90));

        // The same reader moves on to a file without a thumbnail. If the first one were still
        // held, it would be written into out-nothumb.jpg, which the last check rules out.
        QVERIFY(read(reader, without));
        QCOMPARE(reader.thumbnailWidth(), -1);
        image = ImageOpen::toRgb888(QImage(without));
        QVERIFY(reader.save(&image, file("out-nothumb.jpg"), 90));

        ImageReader check;
        QVERIFY(read(check, file("out-thumb.jpg")));
        QVERIFY(check.thumbnailWidth() > 0);
        QCOMPARE(check.dpi(), 300);
        QVERIFY(read(check, file("out-nothumb.jpg")));
        QCOMPARE(check.thumbnailWidth(), -1);
    }

    // The libjpeg road writes the very bytes FreeImage writes for the whole bitmap: marker
    // segments, thumbnail, resolution and frame.
    void directJpegSameBytes_data()
    {
        // dpi 0 leaves the resolution of the source alone, flags 0 asks for the default quality,
        // and the orientations 6, 8 and 3 bring in the turning that comes before the write.
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<int>("thumbnailWidth");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("deleteMetadata");
        QTest::addColumn<bool>("deleteGps");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("flags");
        // Neither side is a multiple of 8 or 16, so the last JPEG blocks of rows and columns are
        // only partly filled.
        const QSize odd(333, 217);
        QTest::newRow("thumbnail, quality 90") << true << 2 << odd << 1 << false << false << 300 << 90;
        QTest::newRow("camera thumbnail") << true << 160 << QSize(1203, 801) << 1 << false << false << 0 << 90;
        QTest::newRow("camera thumbnail, upright") << true << 160 << QSize(611, 1000) << 1 << false << false << 0 << 90;
        // At 160 pixels wide this picture would be 53.44 pixels high (334 x 160 / 1000), so the
        // height has to be made whole.
        QTest::newRow("thumbnail rounded down") << true << 160 << QSize(1000, 334) << 1 << false << false << 0 << 90;
        QTest::newRow("thumbnail larger than the picture") << true << 160 << QSize(150, 90) << 1 << false << false << 0 << 90;
        QTest::newRow("turned, quality 100") << true << 2 << odd << 6 << false << false << 0 << 100;
        QTest::newRow("no thumbnail, quality 1") << false << 0 << odd << 1 << false << true << 72 << 1;
        QTest::newRow("metadata deleted") << true << 2 << odd << 8 << true << false << 0 << 90;
        QTest::newRow("default quality") << false << 0 << odd << 3 << false << false << 0 << 0;
        // 0x2000: progressive, which only FreeImage writes.
        QTest::newRow("progressive") << false << 0 << odd << 1 << false << false << 0 << (90 | 0x2000);
    }

    void directJpegSameBytes()
    {
        QFETCH(bool, thumbnail);
        QFETCH(int, thumbnailWidth);
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QFETCH(bool, deleteMetadata);
        QFETCH(bool, deleteGps);
        QFETCH(int, dpi);
        QFETCH(int, flags);
        const QString source = file("direct-source.jpg");
        ExifBlock exif = cameraExif(orientation);
        if (thumbnail) {
            // A width of 160 gives 120 rows and a width of 2 gives 6 / 4, cut to 1. The lower
            // limit of 1 keeps the height from reaching zero, which would make a null image.
            QImage small(thumbnailWidth, std::max(1, thumbnailWidth * 3 / 4), QImage::Format_RGB888);
            small.fill(QColor(40, 90, 160));
            exif.thumbnail(smallJpeg(small));
        }
        QVERIFY(writeFile(source, jpegWithSegment(cellImage(), exif.app1())));

        // Odd sizes, so the last block rows and columns are partial.
        QImage picture(size, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // The row is fetched with scanLine() because QImage pads rows to four bytes: 333
                // pixels take 999 bytes but the next row starts after 1000.
                uchar *p = picture.scanLine(y) + 3 * x;
                p[0] = uchar(x * 255 / (size.width() - 1));
                p[1] = uchar((y * 7 + x * 3) & 0xFF);
                // At most 200 + 39, so this channel stays within a byte. Checks and noise together
                // give the encoder both hard edges and fine detail.
                p[2] = uchar(((x / 9 + y / 11) % 2) * 200 + (x ^ y) % 40);
            }

        // Index 0 is the run with the direct writer switched off, so FreeImage writes; index 1 is
        // the run with it on.
        QByteArray written[2];
        QImage turned[2];
        for (int direct = 0; direct < 2; ++direct) {
            ImageReader reader;
            QVERIFY(read(reader, source));
            if (dpi > 0)
                reader.setDpi(dpi);
            reader.setDeleteMetadata(deleteMetadata);
            reader.setDeleteGps(deleteGps);
            reader.setAuthor(QStringLiteral("Ann"));
            reader.setComment(QStringLiteral("direct"));
            ImageReader::setDirectJpeg(direct == 1);
            // A new copy for each run, since save() may turn it in place; after a shared image the
            // second run would start from other pixels.
            QImage image = picture;
            const QString target = file(QStringLiteral("direct-%1.jpg").arg(direct));
            const bool saved = reader.save(&image, target, flags);
            // The switch is static and outlives this test. It goes back on before the result is
            // checked, because a failing QVERIFY returns at once and would leave it off for the
            // tests that follow.
            ImageReader::setDirectJpeg(true);
            QVERIFY(saved);
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            written[direct] = f.readAll();
            turned[direct] = image;
            if (thumbnail) {
                ImageReader check;
                QVERIFY(read(check, target));
                QCOMPARE(check.thumbnailWidth() > 0, thumbnailWidth > 0);
            }
        }
        // Guards against two empty or stunted files that would agree with each other.
        QVERIFY(written[0].size() > 1000);
        // Both writers must also hand the caller the same picture back, turned or not.
        QCOMPARE(turned[1], turned[0]);
        // Comparing the sizes first makes a mismatch report the two numbers; the line after it
        // would just say that the bytes differ.
        QCOMPARE(written[1].size(), written[0].size());
        QVERIFY(written[1] == written[0]);
    }

    void directPngSameChunks_data()
    {
        // The source is either a PNG with text chunks or a JPEG with camera EXIF, so both kinds of
        // metadata have to pass through the direct writer.
        QTest::addColumn<bool>("pngSource");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("deleteMetadata");
        QTest::addColumn<int>("flags");
        QTest::newRow("camera EXIF, odd size") << false << QSize(37, 23) << 0 << false << 90;
        QTest::newRow("one pixel") << false << QSize(1, 1) << 0 << false << 90;
        // Rows shorter than the filter's 16-byte steps, of one step and a few bytes, of several.
        QTest::newRow("rows of 6 pixels") << false << QSize(6, 9) << 0 << false << 90;
        // At three bytes a pixel, 7 pixels make 21 bytes, one step of 16 and 5 over. The 6 pixels
        // above make 18, one step and 2 over, and the 11 below make 33, two steps and 1 over.
        QTest::newRow("rows of 7 pixels") << false << QSize(7, 9) << 0 << false << 90;
        QTest::newRow("rows of 11 pixels") << false << QSize(11, 9) << 0 << false << 90;
        QTest::newRow("text chunks, several bands, 300 dpi") << true << QSize(700, 1201) << 300 << false << 90;
        QTest::newRow("metadata deleted") << false << QSize(37, 23) << 72 << true << 90;
        // For PNG the low numbers in flags are zlib levels, so the direct writer is tried at both
        // ends of the scale.
        QTest::newRow("zlib level 1") << true << QSize(120, 80) << 0 << false << 1;
        QTest::newRow("zlib level 9") << false << QSize(120, 80) << 0 << false << 9;
        // 0x0200: interlaced, which only FreeImage writes.
        QTest::newRow("interlaced") << false << QSize(37, 23) << 0 << false << (90 | 0x0200);
    }

    // The band encoder's PNG holds the pixels and every other chunk FreeImage's own write holds.
    void directPngSameChunks()
    {
        QFETCH(bool, pngSource);
        QFETCH(QSize, size);
        QFETCH(int, dpi);
        QFETCH(bool, deleteMetadata);
        QFETCH(int, flags);
        const QString source = file(pngSource ? "png-source.png" : "png-source.jpg");
        if (pngSource) {
            // These texts become chunks of the source file and must turn up again in both outputs.
            QImage carrier = cellImage();
            carrier.setText(QStringLiteral("Title"), QStringLiteral("Harbour"));
            carrier.setText(QStringLiteral("Description"), QStringLiteral("boats at dawn"));
            QVERIFY(carrier.save(source, "PNG"));
        } else {
            QVERIFY(writeFile(source, jpegWithSegment(cellImage(), cameraExif(1).app1())));
        }

        // Grain and edges, so every filter wins some rows.
        QImage picture(size, QImage::Format_RGB888);
        // A small generator with a fixed start, so the picture is the same in each run; the
        // unsigned arithmetic wraps by definition. Its high bits are the ones used, as the low
        // bits of such a generator repeat quickly.
        quint32 seed = 7;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                uchar *p = picture.scanLine(y) + 3 * x;
                // The one-pixel row has a width minus one of 0, so the divisor is kept at 1 or
                // more.
                p[0] = uchar(x * 255 / std::max(1, size.width() - 1));
                p[1] = uchar((y * 7 + x * 3 + (seed >> 28)) & 0xFF);
                // The sum can reach 263 and then wraps in the byte. That does no harm, as the
                // pixels only have to come back equal.
                p[2] = uchar(((x / 9 + y / 11) % 2) * 200 + (seed >> 26));
            }

        QByteArray written[2];
        for (int direct = 0; direct < 2; ++direct) {
            ImageReader reader;
            QVERIFY(read(reader, source));
            if (dpi > 0)
                reader.setDpi(dpi);
            reader.setDeleteMetadata(deleteMetadata);
            reader.setAuthor(QStringLiteral("Ann"));
            reader.setComment(QStringLiteral("direct"));
            ImageReader::setDirectPng(direct == 1);
            QImage image = picture;
            const QString target = file(QStringLiteral("direct-%1.png").arg(direct));
            const bool saved = reader.save(&image, target, flags);
            // Static like the JPEG switch, and put back before the check for the same reason.
            ImageReader::setDirectPng(true);
            QVERIFY(saved);
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            written[direct] = f.readAll();
            // A decoder that checks every CRC and the stream's checksum gets the pixels back.
            QImage back;
            QVERIFY(back.loadFromData(written[direct], "PNG"));
            // Qt loads an RGB PNG into a 32-bit format, so the result is converted before it can
            // equal the 24-bit picture.
            QCOMPARE(back.convertToFormat(QImage::Format_RGB888), picture);
        }
        int dataChunks[2] = {0, 0};
        const QList<QByteArray> freeImage = pngChunksBesideData(written[0], &dataChunks[0]);
        const QList<QByteArray> banded = pngChunksBesideData(written[1], &dataChunks[1]);
        // A PNG has at least IHDR and IEND besides its data. pngChunksBesideData() returns an
        // empty list for a stream it cannot parse, and two empty lists would compare as equal.
        QVERIFY(freeImage.size() >= 2);
        QVERIFY(dataChunks[1] >= 1);
        // The chunks are compared whole and in order, so a changed CRC or a moved chunk fails as
        // well.
        QCOMPARE(banded, freeImage);
    }

    void spliceRefusesMalformedCarriers_data()
    {
        QTest::addColumn<QByteArray>("carrier");
        // Builds a chunk as the big-endian length, the type, the data and four zero bytes in the
        // place of the CRC.
        const auto chunk = [](const char *type, const QByteArray &data) {
            QByteArray out;
            const quint32 n = quint32(data.size());
            out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
            out.append(type, 4).append(data).append("\0\0\0\0", 4);
            return out;
        };
        const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        // The thirteen header bytes say 16 x 16 pixels, 8 bits a channel and colour type 2, which
        // is RGB. The palette row differs from it in the colour type alone, 3 instead of 2.
        const QByteArray rgbHeader = chunk("IHDR", QByteArray("\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 13));
        const QByteArray data = chunk("IDAT", QByteArray("xx"));
        const QByteArray end = chunk("IEND", QByteArray());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no signature") << (rgbHeader + data + end);
        QTest::newRow("no image data") << (signature + rgbHeader + end);
        QTest::newRow("no end") << (signature + rgbHeader + data);
        QTest::newRow("data before the header") << (signature + data + rgbHeader + end);
        // Takes three bytes off the CRC of the closing chunk.
        QTest::newRow("truncated chunk") << (signature + rgbHeader + data + end).chopped(3);
        // Byte 3 is the lowest byte of the length, so the chunk claims 127 bytes of data where it
        // has two.
        QTest::newRow("length past the end") << (signature + rgbHeader + chunk("IDAT", "xx").replace(3, 1, "\x7f") + end);
        QTest::newRow("palette image")
            << (signature + chunk("IHDR", QByteArray("\0\0\0\x10\0\0\0\x10\x08\x03\0\0\0", 13)) + data + end);
        QTest::newRow("chunk after the end") << (signature + rgbHeader + data + end + end);
    }

    // The splice gives nothing rather than a broken file for a carrier it cannot read.
    void spliceRefusesMalformedCarriers()
    {
        QFETCH(QByteArray, carrier);
        QImage rgb(4, 4, QImage::Format_RGB888);
        rgb.fill(Qt::darkCyan);
        // The image data is good, so an empty result from splice() can be put down to the carrier.
        const QByteArray data = PngWriter::encodeImageData(rgb, 6);
        QVERIFY(!data.isEmpty());
        QVERIFY(PngWriter::splice(carrier, 4, 4, data).isEmpty());
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nullImage");
        QTest::newRow("GIF takes no 24-bit pixels") << "old.gif" << false;
        QTest::newRow("unknown extension") << "old.xyz" << false;
        QTest::newRow("null image") << "old.jpg" << true;
        QTest::newRow("missing folder") << "no/such/folder/old.jpg" << false;
    }

    // A failed save returns false and leaves an existing file as it was.
    void saveFailures()
    {
        QFETCH(QString, name);
        QFETCH(bool, nullImage);
        const QString path = file(name);
        const QByteArray old("previous content");
        // A name with a slash points into a folder that does not exist, so there can be no old
        // file to keep, and afterwards none may have appeared.
        const bool existing = !name.contains('/');
        if (existing)
            QVERIFY(writeFile(path, old));
        ImageReader reader;
        QImage image = nullImage ? QImage() : cellImage();
        QVERIFY(!reader.save(&image, path, 90));
        // A null pointer is refused like a null image, and the old file has to survive both
        // attempts.
        QVERIFY(!reader.save(nullptr, path, 90));
        if (existing) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), old);
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    // XMP goes into a saved file only where it can be written validly: a JPEG has one segment of
    // 64 KB for it, and no file gets a packet nested deeper than readers can follow.
    void xmpCarriedOnlyWhenWritable_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("kept");
        QTest::newRow("jpeg, a small packet") << "jpg" << 12 << 2000 << true;
        // The segment length is a 16-bit number that counts itself, so 65535 - 2 - 29 = 65504
        // bytes are left for a packet behind its header.
        QTest::newRow("jpeg, too long for its segment") << "jpg" << 12 << 300000 << false;
        // At 38 characters a level, 996 nested elements come to about 38 KB, which would fit the
        // segment. The packet must therefore be left out for its depth, not for its size.
        QTest::newRow("jpeg, nested 1000 deep") << "jpg" << 1000 << 0 << false;
        QTest::newRow("png, a long packet") << "png" << 12 << 300000 << true;
        QTest::newRow("png, nested 20000 deep") << "png" << 20000 << 0 << false;
    }
    void xmpCarriedOnlyWhenWritable()
    {
        QFETCH(QString, suffix);
        QFETCH(int, depth);
        QFETCH(int, bytes);
        QFETCH(bool, kept);
        const QByteArray packet = xmpPacket(depth, bytes);
        QImage source = cellImage();
        // Qt writes this text as a PNG text chunk under the key that PNG files use for XMP, so the
        // source needs no other tool. The packet is ASCII, so the conversion keeps it as it is.
        source.setText("XML:com.adobe.xmp", QString::fromLatin1(packet));
        const QString sourcePath = file("xmp-source.png");
        QVERIFY(source.save(sourcePath));
        ImageReader reader;
        QVERIFY(read(reader, sourcePath));
        const QString target = file("xmp-saved." + suffix);
        // This image has no texts of its own, so an XMP packet in the target can come only from
        // what the reader holds.
        QImage image = cellImage();
        QVERIFY(reader.save(&image, target, suffix == "jpg" ? 90 : 0));
        QVERIFY(!QImage(target).isNull());

        QByteArray carried;
        if (suffix == "jpg") {
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QList<QByteArray> segments = jpegXmpSegments(saved.readAll());
            // A dropped packet must leave no segment behind, not even an empty or shortened one.
            QCOMPARE(segments.size(), kept ? 1 : 0);
            if (kept)
                carried = segments.first();
        } else {
            // The packet's text chunk, read as bytes: Qt's reader leaves out long texts.
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            const QByteArray bytes = saved.readAll();
            // indexOf() gives -1 when the key is not in the file. Looking for "marker" in the raw
            // bytes afterwards also means that the packet must be stored uncompressed.
            const int chunk = bytes.indexOf("XML:com.adobe.xmp");
            QCOMPARE(chunk >= 0, kept);
            carried = bytes.mid(chunk);
        }
        if (kept)
            QVERIFY(carried.contains("marker"));
    }

#ifdef TESSARO_HAVE_EXIV2
    // A JPEG's or TIFF's IPTC block goes into the saved JPEG or TIFF whole: every value of a
    // repeated field, in the source's order. One larger than a JPEG segment is left out of a JPEG
    // (and logged), and the picture is saved all the same. "Delete meta data" leaves it out.
    void iptcCarriedIntoSave_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Each extra keyword has a value of 61 bytes behind 5 bytes of header, so 1800 of them
        // make 118,800 bytes, well above the 64 KB of a JPEG segment. TIFF has no such limit.
        QTest::addColumn<int>("extraKeywords");
        QTest::addColumn<bool>("kept");
        for (const char *from : {"tif", "jpg"})
            for (const char *to : {"jpg", "tif"})
                QTest::addRow("%s to %s", from, to) << from << to << 0 << true;
        QTest::newRow("115 KB, tif to jpg") << "tif" << "jpg" << 1800 << false;
        QTest::newRow("115 KB, tif to tif") << "tif" << "tif" << 1800 << true;
        // Here the source JPEG itself holds more than one segment can, so its block is spread over
        // several and the reader has to join them again.
        QTest::newRow("115 KB, jpg to tif") << "jpg" << "tif" << 1800 << true;
    }
    void iptcCarriedIntoSave()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, extraKeywords);
        QFETCH(bool, kept);
        const QString sourcePath = file("iptc-source." + from);
        if (from == "jpg")
            QVERIFY(writeFile(sourcePath, smallJpeg(cellImage())));
        else
            QVERIFY(cellImage().save(sourcePath));
        // Repeated fields, some interleaved with others.
        QStringList datasets{"Contact=desk one",   "Byline=Ann",          "Keywords=one",
                             "Contact=desk two",   "Subject=IPTC:04000000", "Byline=Bob",
                             "Keywords=two",       "Subject=IPTC:15000000", "SuppCategory=first",
                             "SuppCategory=second", "SuppCategory=third"};
        // Pads the number to four digits, as in k0007, so every extra keyword has the same length.
        for (int i = 0; i < extraKeywords; ++i)
            datasets << QStringLiteral("Keywords=k%1").arg(i, 4, 10, QLatin1Char('0')) + QString(56, QLatin1Char('x'));
        {
            // The block around this makes sure that the Exiv2 image is gone before the reader
            // opens the file.
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString());
            image->readMetadata();
            Exiv2::IptcData &iptc = image->iptcData();
            for (const QString &dataset : datasets) {
                const int equals = dataset.indexOf('=');
                Exiv2::StringValue value(dataset.mid(equals + 1).toStdString());
                // add() appends, so a field that occurs again is kept beside the earlier one;
                // assigning by key would replace it.
                iptc.add(Exiv2::IptcKey("Iptc.Application2." + dataset.left(equals).toStdString()), &value);
            }
            image->writeMetadata();
        }
        // Confirms that the source carries the datasets in this order, so a later difference is
        // down to the reader or the save.
        QCOMPARE(iptcOf(sourcePath), datasets);
        ImageReader reader;
        QVERIFY(read(reader, sourcePath));
        const QString target = file("iptc-saved." + to);
        QImage image = cellImage();
        // Installed after the read, so the message about the left-out block has to come from the
        // save.
        TestSupport::MessageCatcher log;
        QVERIFY(reader.save(&image, target, to == "jpg" ? 90 : 0));
        QVERIFY(sameCells(QImage(target), cellImage()));
        QCOMPARE(log.contains(QStringLiteral("IPTC left out")), !kept);
        // Its words stay apart on the console too.
        QCOMPARE(consoleLines(log.messages()).contains(QStringLiteral("IPTC left out of the saved file")), !kept);
        QCOMPARE(iptcOf(target), kept ? datasets : QStringList());

        // The same reader, which still holds the block, saves once more, so the setting has to act
        // at the time of the save.
        reader.setDeleteMetadata(true);
        const QString bare = file("iptc-bare." + to);
        QVERIFY(reader.save(&image, bare, to == "jpg" ? 90 : 0));
        QCOMPARE(iptcOf(bare), QStringList());
    }

    // A damaged IPTC block is said; the picture is saved with the fields before the damage.
    void damagedIptcSaved_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("cutResource");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        const QStringList both{"Contact=desk one", "Contact=desk two"};
        for (const char *to : {"jpg", "tif"}) {
            // The last dataset's length runs past the block.
            QTest::addRow("jpg, a dataset cut short, to %s", to) << "jpg" << false << to << both;
            QTest::addRow("tif, a dataset cut short, to %s", to) << "tif" << false << to << both;
            // The Photoshop resource's length runs past the segment.
            QTest::addRow("jpg, a resource cut short, to %s", to) << "jpg" << true << to << QStringList();
        }
    }
    void damagedIptcSaved()
    {
        QFETCH(QString, from);
        QFETCH(bool, cutResource);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        // Nine bytes: five of header and a value of four.
        const QByteArray last = iptcDataset(80, "Carl");
        // Within what FreeImage takes for the TIFF tag's length, past the data libtiff holds.
        const QByteArray cut = QByteArray(last).replace(3, 2, QByteArray("\x00\x64", 2));
        const QByteArray block = iptcDataset(118, "desk one") + iptcDataset(118, "desk two") + last;
        const QString sourcePath = file("damaged-iptc." + from);
        if (from == "jpg") {
            QByteArray resource = photoshopIptc(QByteArray(block).replace(last, cut));
            // The block is 13 + 13 + 9 = 35 bytes, so the lowest size byte was 35. With 127 in its
            // place the resource reaches past the end of the segment and nothing in it can be
            // relied on, hence the empty list expected for these rows.
            if (cutResource)
                resource[11] = char(0x7F);
            const QByteArray body = QByteArray("Photoshop 3.0\0", 14) + resource;
            // APP13 with its big-endian length, which counts its own two bytes. The identifier of
            // 14, the resource head of 12 and the padded block of 36 make 62, so the length says
            // 64.
            QByteArray segment("\xFF\xED", 2);
            segment += char((body.size() + 2) >> 8);
            segment += char((body.size() + 2) & 0xFF);
            QVERIFY(writeFile(sourcePath, jpegWithSegment(cellImage(), segment + body, 90)));
        } else {
            QVERIFY(cellImage().save(sourcePath));
            {
                auto image = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString());
                image->readMetadata();
                Exiv2::IptcData iptc;
                // The block goes in undamaged, as the library writes the lengths itself; the
                // damage is put into the finished file below. decode() returns 0 on success.
                QCOMPARE(Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte *>(block.constData()),
                                                   uint32_t(block.size())),
                         0);
                image->setIptcData(iptc);
                image->writeMetadata();
            }
            QFile source(sourcePath);
            QVERIFY(source.open(QIODevice::ReadWrite));
            QByteArray bytes = source.readAll();
            // The dataset has to occur exactly once, or the replacement could also hit other bytes
            // of the file. As both versions are equally long, the offsets inside the TIFF stay
            // right.
            QCOMPARE(bytes.count(last), 1);
            bytes.replace(last, cut);
            QVERIFY(source.seek(0));
            // The file object leaves its scope right after this, which flushes and closes it
            // before the reader comes to the file.
            QCOMPARE(source.write(bytes), qint64(bytes.size()));
        }
        // Installed before the read, because the damage is reported then and not at the save.
        TestSupport::MessageCatcher log;
        ImageReader reader;
        QVERIFY(read(reader, sourcePath));
        QVERIFY(log.contains(QStringLiteral("damaged IPTC block")));
        const QString target = file("damaged-iptc-saved." + to);
        QImage image = cellImage();
        QVERIFY(reader.save(&image, target, to == "jpg" ? 90 : 0));
        QVERIFY(sameCells(QImage(target), cellImage()));
        QCOMPARE(iptcOf(target), expected);
    }
#endif

    // Saving over a photo replaces it whole and leaves nothing else in the folder.
    void saveReplacesTarget()
    {
        // A folder of its own, since the shared one is full of files from other tests and the
        // listing below must show just one name.
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(writeFile(path, "previous content"));
        ImageReader reader;
        QImage image = cellImage();
        QVERIFY(reader.save(&image, path, 90));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
        QCOMPARE(QImage(path).size(), QSize(32, 24));
    }

    // A small picture on a full disk is not called saved: the old file stays and the reason is
    // there for the message.
    void fullDiskKeepsSmallPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("flags");
        // `room` is what the small disk is set up with, and `keywords` is the number of IPTC
        // datasets the source gets, 0 for none.
        QTest::addColumn<qint64>("room");
        QTest::addColumn<int>("keywords");
        QTest::newRow("png") << "small.png" << 0 << qint64(64) << 0;
        QTest::newRow("jpeg") << "small.jpg" << 90 << qint64(64) << 0;
#ifdef TESSARO_HAVE_EXIV2
        // Room for the picture but not for the IPTC block written after it.
        QTest::newRow("tiff with IPTC") << "small.tif" << 0 << qint64(4096) << 1500;
#endif
    }
    void fullDiskKeepsSmallPicture()
    {
        QFETCH(QString, name);
        QFETCH(int, flags);
        QFETCH(qint64, room);
        QFETCH(int, keywords);
        TestSupport::SmallDisk disk(room);
        const QString path = disk.filePath(name);
        // The old picture is put in place before begin(), while there is still room for it.
        QVERIFY(writeFile(path, "previous picture"));
        ImageReader reader;
        QStringList datasets;
#ifdef TESSARO_HAVE_EXIV2
        if (keywords > 0) {
            const QString sourcePath = file("full-disk-source.tif");
            QVERIFY(cellImage().save(sourcePath));
            auto source = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString());
            source->readMetadata();
            for (int i = 0; i < keywords; ++i) {
                datasets << QStringLiteral("Keywords=k%1").arg(i) + QString(60, QLatin1Char('x'));
                // Cuts off the nine characters of "Keywords=" so that the value alone goes into
                // the file; the full text stays in the list for iptcOf().
                Exiv2::StringValue value(datasets.last().mid(9).toStdString());
                source->iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
            }
            source->writeMetadata();
            QVERIFY(read(reader, sourcePath));
        }
#endif
        QImage image = cellImage();
        QVERIFY(disk.begin());
        const bool saved = reader.save(&image, path, flags);
        // Released before the first check, because a failing check returns from the test at once.
        disk.release();
        QVERIFY(!saved);
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("previous picture"));
        // Closed so that the next save can replace the file; Windows does not allow that while it
        // is open.
        kept.close();
        // The reason has to contain the system's own text for the error code the disk gives, so a
        // general message is not enough.
        QVERIFY2(reader.saveError().contains(QString::fromLocal8Bit(std::strerror(disk.cause))),
                 qPrintable(reader.saveError()));

        // Room again: the same save goes through and clears the reason.
        QVERIFY(reader.save(&image, path, flags));
        // An error text left over from the failed save would be shown for one that worked.
        QVERIFY(reader.saveError().isEmpty());
        QCOMPARE(QImage(path).size(), cellImage().size());
#ifdef TESSARO_HAVE_EXIV2
        // The second save must carry the complete block, in order, although the first attempt
        // broke off.
        if (keywords > 0)
            QCOMPARE(iptcOf(path), datasets);
#endif
    }
};

// The moc output is included below because a class with Q_OBJECT that is defined in a .cpp file
// has no header from which it could be built separately.
TESSARO_TEST_MAIN(TestImageReader)
#include "tst_imagereader.moc"
