/*
 * Checks the .cube reader and writer: the status code for well-formed and malformed text, the
 * table that results, the notice about line separators, and a written file that reads back equal.
 * Most texts are built around a small 2x2x2 table by rows2() and cube2(), then go through parse(),
 * which loads from memory; streamAndWriter() loads from a stream first. A successful load replaces
 * what an earlier one left in the reader. CerrCapture redirects std::cerr where its output is
 * checked or would only clutter the log.
 */
#include "testsupport.h"

#include <iostream>
#include <sstream>

#include "presets/cubelut.h"

namespace {

// A 2x2x2 table whose rows count up, so every row is recognisable.
QByteArray rows2(const char *separator = "\n")
{
    // Row i holds i, 0.5 and i / 10, so row 3 reads "3 0.5 0.3". The separator also follows the
    // last row, which some cases below cut off again.
    QByteArray text;
    for (int i = 0; i < 8; ++i)
        text += QByteArray::number(i) + " 0.5 " + QByteArray::number(i / 10.0) + separator;
    return text;
}

// The header goes before the size keyword and must end its own lines, or it would run into
// LUT_3D_SIZE.
QByteArray cube2(const QByteArray &header)
{
    return header + "LUT_3D_SIZE 2\n" + rows2();
}

// Pass a reader to look at its content afterwards; without one a temporary is used and only the
// status comes back.
int parse(const QByteArray &text, CubeLUT *reader = nullptr)
{
    CubeLUT local;
    CubeLUT &r = reader ? *reader : local;
    return r.LoadCubeFile(text.constData(), std::size_t(text.size()));
}

// Captures what the reader writes to the standard error stream.
class CerrCapture {
public:
    // rdbuf with an argument installs the new buffer and returns the previous one, which is kept
    // for the destructor.
    CerrCapture() : m_old(std::cerr.rdbuf(m_text.rdbuf())) {}
    // The old buffer goes back before m_text is destroyed; otherwise std::cerr would be left
    // writing to a buffer that is gone.
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_text.str(); }

private:
    // Must stay declared before m_old: members are initialised in this order, and the initialiser
    // of m_old already uses the buffer of this stream.
    std::ostringstream m_text;
    std::streambuf *m_old;
};

} // namespace

class TestCubeLut : public QObject {
    Q_OBJECT
private slots:
    void status_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("status");

        // 65536 is the largest 1D size accepted; the row with 65537 is refused with 23.
        QByteArray oneD = "LUT_1D_SIZE 65536\n";
        for (int i = 0; i < 65536; ++i)
            oneD += "0 0.5 1\n";

        QTest::newRow("plain 3D") << cube2("") << 0;
        QTest::newRow("title and domain") << cube2("TITLE \"Warm\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n") << 0;
        QTest::newRow("1D of 65536 rows") << oneD << 0;
        QTest::newRow("1D size 65537") << QByteArray("LUT_1D_SIZE 65537\n0 0 0\n") << 23;
        QTest::newRow("1D size 1") << QByteArray("LUT_1D_SIZE 1\n0 0 0\n") << 23;
        QTest::newRow("3D size 1") << QByteArray("LUT_3D_SIZE 1\n0 0 0\n") << 23;
        QTest::newRow("3D size 257") << QByteArray("LUT_3D_SIZE 257\n0 0 0\n") << 23;
        QTest::newRow("3D size not a number") << QByteArray("LUT_3D_SIZE many\n0 0 0\n") << 23;
        QTest::newRow("3D size missing") << QByteArray("LUT_3D_SIZE\n0 0 0\n") << 23;
        QTest::newRow("no size keyword") << QByteArray("TITLE \"x\"\n") + rows2() << 23;
        // Status 20 covers a keyword that is repeated, unknown or in lower case, and also a second
        // size keyword of the other kind.
        QTest::newRow("second TITLE") << cube2("TITLE \"a\"\nTITLE \"b\"\n") << 20;
        QTest::newRow("TITLE without quote") << cube2("TITLE Warm\n") << 21;
        QTest::newRow("TITLE without value") << cube2("TITLE\n") << 21;
        QTest::newRow("input range keyword") << cube2("LUT_3D_INPUT_RANGE 0 1\n") << 20;
        QTest::newRow("lower-case keyword") << QByteArray("lut_3d_size 2\n") + rows2() << 20;
        QTest::newRow("second size keyword") << cube2("LUT_1D_SIZE 2\n") << 20;
        QTest::newRow("lone plus as keyword") << cube2("+\n") << 20;
        QTest::newRow("indented comment") << cube2("   # note\n\t#more\n") << 0;
        QTest::newRow("blank line among keywords") << cube2("TITLE \"a\"\n   \n") << 0;
        // One bad channel is enough: the third has minimum 1 and maximum 1, and equal counts as
        // not below.
        QTest::newRow("domain min not below max") << cube2("DOMAIN_MIN 0 0 1\nDOMAIN_MAX 1 1 1\n") << 22;
        QTest::newRow("wider domain") << cube2("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n") << 0;
        // Too few numbers give 10 on a domain line, but 24 on a table row.
        QTest::newRow("domain of two numbers") << cube2("DOMAIN_MIN 0 0\n") << 10;
        QTest::newRow("second domain") << cube2("DOMAIN_MAX 1 1 1\nDOMAIN_MAX 1 1 1\n") << 20;
        QTest::newRow("only keywords") << QByteArray("TITLE \"a\"\nLUT_3D_SIZE 2\n") << 12;
        // The text is cut where row 7 starts, which leaves seven of the eight rows needed.
        QTest::newRow("too few rows") << QByteArray("LUT_3D_SIZE 2\n") + rows2().left(rows2().lastIndexOf("7 ")) << 12;
        QTest::newRow("too few rows, no last separator")
            << QByteArray("LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0") << 12;
        // Only the final line feed is removed; the end of the text closes the last row just as
        // well.
        QTest::newRow("last row without separator") << QByteArray("LUT_3D_SIZE 2\n") + rows2().chopped(1) << 0;
        QTest::newRow("row of two numbers") << QByteArray("LUT_3D_SIZE 2\n0 0\n") + rows2() << 24;
        QTest::newRow("row with a word") << QByteArray("LUT_3D_SIZE 2\n0 x 0\n") + rows2() << 24;
        QTest::newRow("row with commas") << QByteArray("LUT_3D_SIZE 2\n0,0,0\n") + rows2() << 24;
        QTest::newRow("row holding nan") << QByteArray("LUT_3D_SIZE 2\n0 nan 0\n") + rows2() << 24;
        QTest::newRow("row out of float range") << QByteArray("LUT_3D_SIZE 2\n1e60 0 0\n") + rows2() << 24;
        QTest::newRow("blank line between rows") << QByteArray("LUT_3D_SIZE 2\n0 0 0\n  \n") + rows2() << 24;
        // The first row of rows2() is dropped because "0 0 0" already takes its place, so the
        // total stays at eight.
        QTest::newRow("comments between rows") << QByteArray("LUT_3D_SIZE 2\n0 0 0\n# a\n#b\n") + rows2().mid(rows2().indexOf('\n') + 1) << 0;
        QTest::newRow("extra numbers on a row") << QByteArray("LUT_3D_SIZE 2\n") + rows2().replace("\n", " 9 9\n") << 0;
        QTest::newRow("plus signs and exponents") << QByteArray("LUT_3D_SIZE 2\n") + QByteArray("+0.5 5e-1 .5\n").repeated(8) << 0;
        // Reading stops after the eighth row, so what follows cannot cause an error.
        QTest::newRow("rows after the table are not read") << cube2("") + "junk\n" << 0;
        QTest::newRow("carriage returns") << QByteArray("LUT_3D_SIZE 2\r") + rows2("\r") << 0;
        QTest::newRow("carriage return line feeds") << QByteArray("TITLE \"a\"\r\nLUT_3D_SIZE 2\r\n") + rows2("\r\n") << 0;
        // The first line separator must turn up near the start of the text: after 251 characters
        // it is still found, after 252 the status is 13.
        QTest::newRow("first line of 252 characters") << QByteArray(252, '#') + "\n" + cube2("") << 13;
        QTest::newRow("first line of 251 characters") << QByteArray(251, '#') + "\n" + cube2("") << 0;
        QTest::newRow("short text without separator") << QByteArray("LUT_3D_SIZE 2") << 13;
        QTest::newRow("empty") << QByteArray() << 13;
    }

    void status()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, status);
        CerrCapture quiet;
        CubeLUT reader;
        QCOMPARE(parse(text, &reader), status);
        QCOMPARE(reader.status(), status);
        // A 3D table of size 2 holds 3 * 8 = 24 floats, a 1D table three per row.
        if (status == 0)
            QVERIFY(reader.lut3DSize() > 0 ? reader.LUT3D().size() == std::size_t(3 * 8)
                                           : reader.lut1D().size() == std::size_t(3 * reader.lut1DSize()));
    }

    void fresh()
    {
        CubeLUT reader;
        // Status 1 means nothing has been loaded yet, and the writer returns the same code.
        QCOMPARE(reader.status(), 1);
        QCOMPARE(reader.WriteCubeFile(std::cout), 1);
    }

    void contentAndOrder()
    {
        CubeLUT reader;
        // The text after the closing quote of the title is ignored.
        QCOMPARE(parse(cube2("TITLE \"Warm look\" trailing\nDOMAIN_MIN -1 0 0.5\nDOMAIN_MAX 2 3 4\n"), &reader), 0);
        QCOMPARE(reader.title(), std::string("Warm look"));
        QCOMPARE(reader.domainMin()[0], -1.f);
        QCOMPARE(reader.domainMin()[2], 0.5f);
        QCOMPARE(reader.domainMax()[1], 3.f);
        QCOMPARE(reader.lut3DSize(), 2);
        QCOMPARE(reader.lut1DSize(), 0);
        // Row k of the file is entry (k mod 2, (k div 2) mod 2, k div 4): red runs fastest.
        const std::vector<float> &t = reader.LUT3D();
        // Row 6, for example, lands in t[18] to t[20] as 6, 0.5 and 0.6, and is the entry with red
        // 0, green 1 and blue 1.
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(t[3 * k], float(k));
            QCOMPARE(t[3 * k + 1], 0.5f);
            QCOMPARE(t[3 * k + 2], float(k / 10.0));
        }
        // A second read starts afresh.
        QCOMPARE(parse(QByteArray("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"), &reader), 0);
        QCOMPARE(reader.title(), std::string());
        QCOMPARE(reader.domainMin()[0], 0.f);
        QCOMPARE(reader.lut3DSize(), 0);
        QCOMPARE(reader.lut1DSize(), 2);
    }

    void separatorNotice_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("notice");
        QTest::newRow("carriage return") << QByteArray("LUT_3D_SIZE 2\r") + rows2("\r") << true;
        // No line feed can follow a carriage return that ends the text, so it counts as a lone
        // one.
        QTest::newRow("carriage return at the end") << QByteArray("LUT_3D_SIZE 2\r") << true;
        QTest::newRow("carriage return line feed") << QByteArray("LUT_3D_SIZE 2\r\n") + rows2("\r\n") << false;
        QTest::newRow("line feed") << cube2("") << false;
    }

    void separatorNotice()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, notice);
        CerrCapture err;
        // The status is ignored: the text without rows cannot load, yet the notice is still
        // expected.
        parse(text);
        QCOMPARE(err.text() == "INFO: This file uses non-compliant line separator \\r (0x0D)\n", notice);
        if (!notice)
            QCOMPARE(err.text(), std::string());
    }

    void streamAndWriter_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("3D with title") << cube2("TITLE \"t\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 2 1\n");
        // Nine significant digits are enough to identify a float, as in 0.333333343, and 1e-7
        // tests a value that plain fixed output would lose.
        QTest::newRow("1D") << QByteArray("LUT_1D_SIZE 3\n0 0 0\n0.333333343 0.5 1e-7\n1 1 1\n");
    }

    void streamAndWriter()
    {
        QFETCH(QByteArray, text);
        std::istringstream in(text.toStdString());
        CubeLUT first;
        QCOMPARE(first.LoadCubeFile(in), 0);

        std::ostringstream out;
        QCOMPARE(first.WriteCubeFile(out), 0);
        // The writer adds this comment line, so the second read also has to skip it.
        QVERIFY(out.str().find("# Created by CubeLUT.cpp\n") != std::string::npos);

        CubeLUT second;
        QCOMPARE(parse(QByteArray::fromStdString(out.str()), &second), 0);
        QCOMPARE(second.title(), first.title());
        // These are exact comparisons, which hold only if the writer prints enough digits to
        // restore every float.
        QCOMPARE(second.lut1D(), first.lut1D());
        QCOMPARE(second.LUT3D(), first.LUT3D());
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(second.domainMin()[c], first.domainMin()[c]);
            QCOMPARE(second.domainMax()[c], first.domainMax()[c]);
        }

        std::ostringstream broken;
        // With badbit set from the start every write to the stream fails, which the writer must
        // report as 11.
        broken.setstate(std::ios::badbit);
        QCOMPARE(first.WriteCubeFile(broken), 11);
    }
};

TESSARO_TEST_MAIN(TestCubeLut)
#include "tst_cubelut.moc"
