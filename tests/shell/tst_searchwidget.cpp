/*
 * Tests the reading of the search map and the behaviour of the search field in a bare host window.
 * A field test first writes a map into the temporary working directory and then calls makeField(),
 * in that order because the field reads the map while it is being built. Mouse and key events or
 * direct calls drive the field, and hooks record what it asks for: permission to leave the current
 * tool, the tool requested from the Engine, and the usage reports. init() resets these records,
 * the history and the maps, and cleanup() deletes the host together with the field.
 */
#include "testsupport.h"
#include "engine/appservices.h"

#include "app/buildinfo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QVBoxLayout>

#include <climits>
#include <cmath>
#include <memory>

#include "../gui/guitest.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "shell/lineediticon.h"
#include "shell/searchdummy.h"
#include "shell/searchmap.h"
#include "shell/searchwidget.h"

namespace {

// A small map: a few ids in file order unlike the registration order, a phrase under two ids,
// a plain phrase with brackets and a value phrase without.
const char *const FixtureMap = R"({
    "modeCropActivate.rotate": ["Rotate right [90]", "Rotate left [-90]"],
    "modeCropActivate": ["Crop", "Rotate freely"],
    "modeLutActivate": ["Parrot trot"],
    "modeCurveActivate": ["Curves [5]"],
    "modeCCBasicActivate.exposure": ["Brighten [30]", "Brighten plain"],
    "modeCCBasicActivate.saturation": ["Same phrase [10]"],
    "modeCCBasicActivate.clarity": ["Same phrase [20]"],
    "modeGeometryActivate": "not an array",
    "unknownId": ["Never shown"]
})";

// Creates the parent folders as needed. A failed open or a short write gives false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Opens https addresses in tests instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The URL handler is registered by method name, so this has to stay a slot called open that
    // takes a QUrl.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestSearchWidget : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString previousFolder;
    // Owns the field, its popups and the other line edit through Qt's parent links, so it is the
    // only one deleted.
    QWidget *host = nullptr;
    // A second place for the focus, used to make the field lose it.
    QLineEdit *elsewhere = nullptr;
    SearchWidget *search = nullptr;
    QVector<QStringList> reports;
    int leaveRequests = 0;
    // The answer of the closeCurrMode hook; false makes the field drop the chosen phrase.
    bool leaveAllowed = true;
    QStringList modes;
    // Context of the connection to the Engine singleton: when this object dies with the test, the
    // lambda that captures the test is disconnected too.
    QObject modeContext;

    // The path is relative, so it works only after initTestCase() has changed the directory. A
    // failed write marks the test as failed but returns only from this helper.
    void writeMap(const QByteArray &content, const QString &name = QStringLiteral("sm.json"))
    {
        QVERIFY(writeFile(QStringLiteral("searchMap/") + name, content));
    }

    // A host window standing in for the main window, with the field at the top and another
    // focusable control under it.
    void makeField()
    {
        host = new QWidget;
        host->resize(700, 400);
        // Set before the field is built and reset in cleanup(), so the global never outlives the
        // host it points to.
        mainWindowInstance = host;
        auto *layout = new QVBoxLayout(host);
        search = new SearchWidget(host);
        layout->addWidget(search);
        elsewhere = new QLineEdit(host);
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        layout->addWidget(elsewhere);
        // The stretch keeps both fields at the top and leaves free room under them for the popups.
        layout->addStretch(1);
        host->show();
        host->activateWindow();
        // Without an active window no widget has the keyboard focus, and the tests that wait for
        // it would time out.
        QVERIFY(QTest::qWaitForWindowActive(host));
    }

    QLineEdit *edit() const { return search->lineEdit(); }
    // Needs a readable map: the field has no completer otherwise, as unreadableMaps() checks. The
    // same goes for completionRows().
    QAbstractItemView *completionPopup() const { return search->completer()->popup(); }
    QStringList completionRows() const
    {
        QStringList rows;
        QAbstractItemModel *model = search->completer()->completionModel();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString();
        return rows;
    }
    // Read through a new QSettings object, most recent phrase first; the list is empty when
    // nothing was stored.
    QStringList history() const { return QSettings().value(QStringLiteral("lastSearch")).toStringList(); }
    QStringList rowsOf(SearchDummy *popup) const
    {
        QStringList rows;
        for (int r = 0; r < popup->listWidget()->count(); ++r)
            rows << popup->listWidget()->item(r)->text();
        return rows;
    }
    // Builds the complete nine-field report, so a test compares the empty fields as well as the
    // action and its text.
    QStringList report(const char *action, const QString &text) const
    {
        return {QStringLiteral("Search"), QLatin1String(action), text, QString(), QString(), QString(), QString(),
                QString(), QString()};
    }
    // Looks at the action alone, which suits the checks that something was not reported with
    // whatever text. value(1) gives an empty string for a list that is too short.
    bool reported(const char *action) const
    {
        for (const QStringList &r : reports)
            if (r.value(1) == QLatin1String(action))
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        previousFolder = QDir::currentPath();
        // Map paths are relative, so writeMap() and the field meet in this folder, away from the
        // shipped map.
        QDir::setCurrent(folder.path());
        GuiTest::useDarkLook();
        Engine *engine = Engine::instance();
        // The search map's names of the tools the entries below open.
        const QHash<int, QString> names = {{ToolMode::Crop, QStringLiteral("modeCropActivate")},
                                           {ToolMode::Lut, QStringLiteral("modeLutActivate")},
                                           {ToolMode::Curve, QStringLiteral("modeCurveActivate")},
                                           {ToolRequest::BasicTab, QStringLiteral("modeCCBasicActivate")}};
        // Connected once for the whole run, which is why init() clears the list. A tool without a
        // name here is recorded as its number, so an unexpected one shows up in the failed
        // comparison.
        connect(engine, &Engine::toolRequested, &modeContext, [this, names](int tool) {
            modes << names.value(tool, QString::number(tool));
        });
    }
    void cleanupTestCase() { QDir::setCurrent(previousFolder); }

    void init()
    {
        QSettings().remove(QStringLiteral("lastSearch"));
        // A map left by an earlier test would be found where a test expects none, as in the
        // "missing" row of unreadableMaps().
        QDir(QStringLiteral("searchMap")).removeRecursively();
        reports.clear();
        modes.clear();
        leaveRequests = 0;
        leaveAllowed = true;
        // The sink and the hook below capture this object, so cleanup() removes both after every
        // test.
        UsageTracker::setSink([this](const QStringList &r) { reports << r; });
        // The field calls this before it runs a phrase. Counting the calls shows whether it asked,
        // and the returned flag decides whether it may go on.
        searchLinks().closeCurrMode = [this] {
            ++leaveRequests;
            return leaveAllowed;
        };
    }
    void cleanup()
    {
        // Takes the field and its popups along. Tests that make no field leave host null, which
        // delete accepts.
        delete host;
        host = nullptr;
        search = nullptr;
        mainWindowInstance = nullptr;
        UsageTracker::setSink(nullptr);
        resetSearchLinks();
    }

    // --- The map ---

    void idsInRegistrationOrder()
    {
        // Other code refers to an id by its index in this list, so the test fixes the total, the
        // split into kinds and a few positions.
        const QVector<SearchMap::Id> &ids = SearchMap::ids();
        QCOMPARE(ids.size(), 72);
        int plain = 0, value = 0, category = 0;
        QSet<QString> names;
        for (const SearchMap::Id &id : ids) {
            names << QLatin1String(id.name);
            // A bool adds 0 or 1, so each line counts one kind; the expected 24, 47 and 1 add up
            // to the 72 ids.
            plain += id.kind == SearchMap::Kind::Plain;
            value += id.kind == SearchMap::Kind::Value;
            category += id.kind == SearchMap::Kind::Category;
        }
        // The set drops repeated names, so the full size shows that no two ids share one.
        QCOMPARE(names.size(), 72);
        QCOMPARE(plain, 24);
        QCOMPARE(value, 47);
        QCOMPARE(category, 1);
        // Indexes start at 0, so the last of the 72 ids is number 71; an unknown name gives -1.
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeSunraysActivate")), 22);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeCropActivate.rotate")), 23);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeEffectsActivate")), 32);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeStickerActivate")), 36);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeFacePlasticActivate")), 37);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("modeDenoise.value")), 71);
        QCOMPARE(SearchMap::indexOf(QStringLiteral("nothing")), -1);
    }

    void everyIdHasItsIcon()
    {
        for (const SearchMap::Id &id : SearchMap::ids()) {
            // An empty string means no icon. The test reads the first character, so the pointer
            // itself must not be null.
            if (!*id.icon)
                continue; // the denoise value has none
            const QPixmap pixmap = QIcon(QLatin1String(id.icon)).pixmap(16, 16);
            // A QIcon made from a missing file gives a null pixmap, so this catches a path that
            // does not resolve.
            QVERIFY2(!pixmap.isNull(), id.name);
        }
        QVERIFY(!QIcon(QStringLiteral("://resources/icons/16/search.png")).pixmap(16, 16).isNull());
    }

    void phrases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("display");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("argument");
        // The kinds travel through the table as int and are cast back in phrases().
        const int plain = int(SearchMap::Kind::Plain), value = int(SearchMap::Kind::Value),
                  category = int(SearchMap::Kind::Category);
        // The bracket goes into the number and the blank before it is dropped, which leaves
        // "Brighten" and 30.
        QTest::newRow("value") << "Brighten [30]" << value << "Brighten" << 30.0 << "";
        QTest::newRow("no brackets") << "Brighten" << value << "Brighten" << 0.0 << "";
        QTest::newRow("fraction") << "Sharpen [2.7]" << value << "Sharpen" << 2.7 << "";
        QTest::newRow("negative") << "Darken [-2.7]" << value << "Darken" << -2.7 << "";
        // "2,7" is rejected as a whole and gives 0, not the 2 before the comma.
        QTest::newRow("comma is no decimal point") << "Sharpen [2,7]" << value << "Sharpen" << 0.0 << "";
        QTest::newRow("not a number") << "Darken [lots]" << value << "Darken" << 0.0 << "";
        // Qt's own number parsing accepts "nan" and "inf", so splitPhrase() has to turn values
        // that are not finite into 0.
        QTest::newRow("nan") << "Darken [nan]" << value << "Darken" << 0.0 << "";
        QTest::newRow("infinite") << "Darken [inf]" << value << "Darken" << 0.0 << "";
        // The phrase keeps the large number as it is; the limit to the int range comes later, in
        // truncatedInt().
        QTest::newRow("huge") << "Darken [1e20]" << value << "Darken" << 1e20 << "";
        // Without a closing bracket nothing is split off, and the text is shown whole.
        QTest::newRow("only one bracket") << "Darken [30" << value << "Darken [30" << 0.0 << "";
        // The text is cut at the opening bracket. The closing one stands before it, so there is no
        // number and it stays in the display text.
        QTest::newRow("brackets reversed") << "Darken ] x [" << value << "Darken ] x" << 0.0 << "";
        // For a plain id brackets are ordinary text and no number is read.
        QTest::newRow("plain keeps brackets") << "Curves [5]" << plain << "Curves [5]" << 0.0 << "";
        // For a category the bracket holds a name, so it goes into the argument and the number
        // stays 0.
        QTest::newRow("category") << "Old looks [Vintage]" << category << "Old looks" << 0.0 << "Vintage";
        QTest::newRow("category without") << "Effects" << category << "Effects" << 0.0 << "";
    }
    void phrases()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, display);
        QFETCH(double, number);
        QFETCH(QString, argument);
        const SearchMap::Phrase phrase = SearchMap::splitPhrase(text, SearchMap::Kind(kind));
        QCOMPARE(phrase.display, display);
        QCOMPARE(phrase.number, number);
        QCOMPARE(phrase.argument, argument);
    }

    // Fractions are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. Numbers beyond the int
    // range stop at its ends, and those that are not finite give 0, so infinity does not become
    // INT_MAX.
    void integerFields_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("stored");
        QTest::newRow("2.7") << 2.7 << 2;
        QTest::newRow("-2.7") << -2.7 << -2;
        QTest::newRow("1e20") << 1e20 << INT_MAX;
        QTest::newRow("-1e20") << -1e20 << INT_MIN;
        QTest::newRow("nan") << double(NAN) << 0;
        QTest::newRow("inf") << double(INFINITY) << 0;
    }
    void integerFields()
    {
        QFETCH(double, number);
        QFETCH(int, stored);
        // Converting an out-of-range double to int is undefined in C++, so the limits have to be
        // applied before the cast.
        QCOMPARE(SearchMap::truncatedInt(number), stored);
    }

    // Reads the map that lies beside the test binaries, not the fixture.
    void shippedMapWordsEveryId()
    {
        QVector<SearchMap::Entry> entries;
        QCOMPARE(SearchMap::read(QStringLiteral(TEST_BIN_DIR "/searchMap/sm.json"), entries), SearchMap::ReadResult::Ok);
        QSet<int> ids;
        for (const SearchMap::Entry &entry : entries) {
            ids << entry.id;
            QVERIFY(!entry.phrase.display.trimmed().isEmpty());
            // A blank at the end would show in the list and become part of the phrase that the
            // field looks up.
            QVERIFY2(!entry.phrase.display.endsWith(QLatin1Char(' ')), qPrintable(entry.phrase.display));
            // An opening bracket left in such a phrase means that it was not split, as with
            // "Darken [30", where the closing one is missing.
            if (SearchMap::ids()[entry.id].kind != SearchMap::Kind::Plain)
                QVERIFY2(!entry.phrase.display.contains(QLatin1Char('[')), qPrintable(entry.phrase.display));
        }
        // Entries carry the index of their id, so 72 different indexes mean that every id has at
        // least one phrase.
        QCOMPARE(ids.size(), 72);
        // With no map of its own, Russian falls back to sm.json, the rule that languageMapWins()
        // checks.
        QVERIFY(!QFile::exists(QStringLiteral(TEST_BIN_DIR "/searchMap/sm_ru.json")));
    }

    // What users type finds the tools they mean (matching is "contains", any letter case).
    void shippedMapFindsCommonWords_data()
    {
        // The ids are listed in the order of the read entries, which the comparison takes into
        // account.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("gradient") << "gradient"
                                  << QStringList{"modeGraduatedFilterActivate", "modeRadialFilterActivate"};
        QTest::newRow("hdr") << "hdr"
                             << QStringList{"modeCCBasicActivate.clarity", "modeCCBasicActivate.shadows",
                                            "modeCCBasicActivate.highlights"};
        QTest::newRow("sky") << "sky" << QStringList{"modeGraduatedFilterActivate"};
    }
    void shippedMapFindsCommonWords()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, ids);
        QVector<SearchMap::Entry> entries;
        QCOMPARE(SearchMap::read(QStringLiteral(TEST_BIN_DIR "/searchMap/sm.json"), entries),
                 SearchMap::ReadResult::Ok);
        QStringList found;
        // Repeats the completer's matching on the entries directly, so no field or popup is
        // needed.
        for (const SearchMap::Entry &entry : entries)
            if (entry.phrase.display.contains(typed, Qt::CaseInsensitive))
                found << QLatin1String(SearchMap::ids()[entry.id].name);
        // Several phrases of one id can match; the first keeps its place and the rest go.
        found.removeDuplicates();
        QCOMPARE(found, ids);
    }

    // A category phrase names a category the shipped effects catalogue has.
    void shippedMapCategoriesExist()
    {
        QFile order(QStringLiteral(TEST_BIN_DIR "/effects/order.dat"));
        QVERIFY(order.open(QIODevice::ReadOnly));
        QStringList categories;
        // One name per line; trimming also removes a carriage return at the line end.
        for (const QString &line : QString::fromUtf8(order.readAll()).split(QLatin1Char('\n')))
            categories << line.trimmed();
        QVector<SearchMap::Entry> entries;
        QCOMPARE(SearchMap::read(QStringLiteral(TEST_BIN_DIR "/searchMap/sm.json"), entries),
                 SearchMap::ReadResult::Ok);
        int named = 0;
        for (const SearchMap::Entry &entry : entries) {
            // A category phrase without brackets has an empty argument and names nothing to look
            // up.
            if (SearchMap::ids()[entry.id].kind != SearchMap::Kind::Category || entry.phrase.argument.isEmpty())
                continue;
            ++named;
            QVERIFY2(categories.contains(entry.phrase.argument.trimmed()), qPrintable(entry.phrase.argument));
        }
        // Guards against a pass in which the loop skipped every entry.
        QVERIFY(named > 0);
    }

    // Entries follow the registration order of the ids, not the file: "Crop" comes before "Rotate
    // right" although the file lists the rotation first. Within one id the phrases keep their file
    // order. The unknown id and the value that is not an array are left out without making the
    // read fail, and a phrase under two ids stays twice.
    void fixtureOrderAndDuplicates()
    {
        QVector<SearchMap::Entry> entries;
        QCOMPARE(SearchMap::parse(FixtureMap, entries), SearchMap::ReadResult::Ok);
        QStringList shown;
        for (const SearchMap::Entry &entry : entries)
            shown << entry.phrase.display;
        QCOMPARE(shown, (QStringList{"Crop", "Rotate freely", "Curves [5]", "Parrot trot", "Rotate right",
                                     "Rotate left", "Same phrase", "Same phrase", "Brighten", "Brighten plain"}));
    }

    void languageMapWins()
    {
        setUiLanguage(QStringLiteral("ru"));
        writeMap(R"({"modeCropActivate": ["From the fallback"]})");
        // The path is worked out at each call from the files present, so the same question gets
        // another answer once the Russian map is written.
        QCOMPARE(SearchMap::mapPath(QStringLiteral("ru")), QStringLiteral("searchMap/sm.json"));
        writeMap(R"({"modeCropActivate": ["From the language"]})", QStringLiteral("sm_ru.json"));
        QCOMPARE(SearchMap::mapPath(QStringLiteral("ru")), QStringLiteral("searchMap/sm_ru.json"));
        makeField();
        // The phrases of the two maps are not merged: the fallback's one is absent.
        QCOMPARE(search->entryPhrases(), QStringList{QStringLiteral("From the language")});
        // The language is global, so it goes back to the build's own for the tests that follow.
        setUiLanguage(BuildInfo::uiLanguage());
    }

    // Empty content stands for a file that is not written at all; the second row breaks off inside
    // an array.
    void unreadableMaps_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << "Can't open search map";
        QTest::newRow("bad json") << QByteArray("{\"modeCropActivate\": [") << "Json is empty (search map)";
    }
    void unreadableMaps()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        if (!content.isEmpty())
            writeMap(content);
        // The catcher has to exist before the field, since the message is written while the field
        // reads its map.
        TestSupport::MessageCatcher catcher;
        makeField();
        QVERIFY2(catcher.contains(message), qPrintable(catcher.messages().join('\n')));
        QVERIFY(!search->completer());
        QVERIFY(search->entryPhrases().isEmpty());
        // Still a text field; a click starts no suggestions.
        QTest::mouseClick(edit(), Qt::LeftButton);
        QTest::keyClicks(edit(), QStringLiteral("abc"));
        QCOMPARE(edit()->text(), QStringLiteral("abc"));
        // With no entries to match, typed text counts as not found.
        QTRY_VERIFY_WITH_TIMEOUT(search->isNotFoundVisible(), 20000);
        QVERIFY(!search->recentPopupWidget()->isVisible());
    }

    // --- The field ---

    void form()
    {
        writeMap(FixtureMap);
        makeField();
        QCOMPARE(search->objectName(), QStringLiteral("SearchWidget"));
        // Equal minimum and maximum fix the width at 350, whatever the layout offers.
        QCOMPARE(search->minimumWidth(), 350);
        QCOMPARE(search->maximumWidth(), 350);
        QCOMPARE(search->sizeHint().width(), 350);
        QCOMPARE(search->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(edit()->objectName(), QStringLiteral("searchLineEdit"));
        QCOMPARE(edit()->placeholderText(), QStringLiteral("What do you want to do?"));
        QCOMPARE(edit()->toolTip(), QStringLiteral("Enter text to find the function you need"));
        QVERIFY(qobject_cast<LineEditIcon *>(edit()));
        QCOMPARE(completionPopup()->objectName(), QStringLiteral("searchPopupView"));
        QCOMPARE(search->completer()->filterMode(), Qt::MatchContains);
        QCOMPARE(search->completer()->caseSensitivity(), Qt::CaseInsensitive);
        // The popups are plain children of the host, not windows of their own, so showing one
        // leaves the host active and the focus in the field.
        for (QWidget *popup : {static_cast<QWidget *>(search->recentPopupWidget()),
                               static_cast<QWidget *>(search->previewPopupWidget()),
                               static_cast<QWidget *>(search->notFoundPopupWidget())}) {
            QCOMPARE(popup->parentWidget(), host);
            QVERIFY(!popup->isWindow());
            QVERIFY(!popup->isVisible());
        }
        QCOMPARE(search->recentPopupWidget()->listWidget()->objectName(), QStringLiteral("sdListWidget"));
        QCOMPARE(search->recentPopupWidget()->objectName(), QStringLiteral("SearchDummy"));
    }

    // An icon moves the start of the text 20 pixels to the right to make room for itself; a null
    // icon gives the room back.
    void lineEditIconMargins()
    {
        LineEditIcon line;
        line.setIcon(QIcon(QStringLiteral("://resources/icons/24/composition.png")));
        QCOMPARE(line.textMargins(), QMargins(20, 0, 0, 0));
        line.setIcon(QIcon());
        QCOMPARE(line.textMargins(), QMargins(0, 0, 0, 0));
    }

    void typingListsEveryMatchInOrder()
    {
        writeMap(FixtureMap);
        makeField();
        // The focus has to be in the field before typing, or the completion popup would not open
        // for it.
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        QTest::keyClicks(edit(), QStringLiteral("ROT"));
        QTRY_VERIFY_WITH_TIMEOUT(completionPopup()->isVisible(), 20000);
        // The match may lie inside a word, so "Parrot trot" is listed too, and the rows keep the
        // order of the entries instead of being sorted.
        QCOMPARE(completionRows(),
                 (QStringList{"Rotate freely", "Parrot trot", "Rotate right", "Rotate left"}));
        QVERIFY(!search->isNotFoundVisible());
    }

    void notFoundSitsUnderTheField()
    {
        writeMap(FixtureMap);
        makeField();
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        QTest::keyClicks(edit(), QStringLiteral("zzqq"));
        QTRY_VERIFY_WITH_TIMEOUT(search->isNotFoundVisible(), 20000);
        QWidget *note = search->notFoundPopupWidget();
        // The note is a child of the host, so the field's lower left corner is mapped into host
        // coordinates for the comparison.
        QCOMPARE(note->geometry().topLeft(), search->mapTo(host, QPoint(0, search->height())));
        QCOMPARE(note->width(), search->width());
        QCOMPARE(note->findChild<QLabel *>(QStringLiteral("notFoundLabel"))->text(), QStringLiteral("Not found..."));
        // Four presses remove the four letters, and an empty field counts as no search, so the
        // note goes.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(edit(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!search->isNotFoundVisible(), 20000);
        QVERIFY(edit()->hasFocus());
        // Unmatched text is reported when the field is left, not while it is typed or deleted.
        QVERIFY(!reported("Not_Found"));
    }

    void choosingWithTheKeyboardRunsTheAction()
    {
        writeMap(FixtureMap);
        makeField();
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        QTest::keyClicks(edit(), QStringLiteral("bright"));
        QTRY_VERIFY_WITH_TIMEOUT(completionPopup()->isVisible(), 20000);
        QCOMPARE(completionRows(), (QStringList{"Brighten", "Brighten plain"}));
        // An open completion popup takes the keyboard, so the keys go to it. One Down picks the
        // first row, "Brighten".
        QTest::keyClick(completionPopup(), Qt::Key_Down);
        QTest::keyClick(completionPopup(), Qt::Key_Return);
        // Checked without waiting: the leave request, the tool and the history entry are all done
        // when the key press returns.
        QCOMPARE(leaveRequests, 1);
        QCOMPARE(modes, QStringList{QStringLiteral("modeCCBasicActivate")});
        QCOMPARE(history(), QStringList{QStringLiteral("Brighten")});
        // Polled, because the text may be cleared only after the action has run.
        QTRY_VERIFY_WITH_TIMEOUT(edit()->text().isEmpty(), 20000);
        QVERIFY(!edit()->hasFocus());
        QCOMPARE(edit()->placeholderText(), QStringLiteral("What do you want to do?"));
        QVERIFY(reports.contains(report("Found", QStringLiteral("Brighten"))));
        // The clearing after the choice is no unanswered search, not even once the flag expires.
        QTest::qWait(150);
        host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host));
        // Losing the focus is what reports an unmatched search, so the focus is moved here to show
        // that a finished choice leaves nothing to report.
        elsewhere->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(!reported("Not_Found"));
    }

    void leavingWithUnmatchedTextReportsIt()
    {
        writeMap(FixtureMap);
        makeField();
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        // The blanks at both ends are not part of the reported text, which is "zzqq".
        QTest::keyClicks(edit(), QStringLiteral(" zzqq "));
        QTRY_VERIFY_WITH_TIMEOUT(search->isNotFoundVisible(), 20000);
        // The completion popup showed for the blank: the window is active again once it closed.
        host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host));
        // Leaving the field clears the text, hides the note and sends the report.
        elsewhere->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->text().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(reports.contains(report("Not_Found", QStringLiteral("zzqq"))), 20000);
        QVERIFY(!search->isNotFoundVisible());
        // Text that matched no phrase does not enter the history.
        QVERIFY(history().isEmpty());
    }

    void refusedLeaveDoesNothing()
    {
        writeMap(FixtureMap);
        makeField();
        leaveAllowed = false;
        // Called directly, without a popup. The field asks once, and after the refusal neither a
        // tool is requested nor the phrase remembered.
        search->activated(QStringLiteral("Brighten"));
        QCOMPARE(leaveRequests, 1);
        QVERIFY(modes.isEmpty());
        QVERIFY(history().isEmpty());
    }

    void samePhraseRunsTheLaterId()
    {
        writeMap(FixtureMap);
        makeField();
        // Two ids carry this phrase, yet one choice makes a single tool request.
        search->activated(QStringLiteral("Same phrase"));
        QCOMPARE(modes, QStringList{QStringLiteral("modeCCBasicActivate")});
        search->activated(QStringLiteral("Curves [5]"));
        // The plain phrase is stored with its brackets, as it is shown, and goes before the older
        // one.
        QCOMPARE(history(), (QStringList{"Curves [5]", "Same phrase"}));
        search->activated(QStringLiteral("Not a phrase"));
        // The two known phrases asked to leave the tool once each; the unknown one is dropped
        // before asking.
        QCOMPARE(leaveRequests, 2);
    }

    // A repeated phrase moves to the front: a, b, a leaves a, b. A fourth pushes out the oldest:
    // a, b, c, d leaves d, c, b.
    void historyKeepsThree_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("one") << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("most recent first") << QStringList{"a", "b"} << QStringList{"b", "a"};
        QTest::newRow("no duplicates") << QStringList{"a", "b", "a"} << QStringList{"a", "b"};
        QTest::newRow("same twice") << QStringList{"a", "a"} << QStringList{"a"};
        QTest::newRow("at most three") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "b"};
    }
    void historyKeepsThree()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, kept);
        for (const QString &phrase : added)
            SearchWidget::addLastSearch(phrase);
        // addLastSearch() is static and writes to the settings, so no field is needed; init() has
        // emptied the list.
        QCOMPARE(history(), kept);
    }

    void suggestionsAfterOneSecond()
    {
        writeMap(FixtureMap);
        makeField();
        SearchDummy *popup = search->recentPopupWidget();
        QElapsedTimer clock;
        // Started before the click, so the measured time includes the whole delay. The limit of
        // 900 ms leaves room for a timer that fires a little early.
        clock.start();
        QTest::mouseClick(edit(), Qt::LeftButton);
        QVERIFY(!popup->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 10000);
        QVERIFY(clock.elapsed() >= 900);
        // With an empty history the popup offers three entries of the map under "Try";
        // lastSearchesAtOnce() covers the other title.
        QCOMPARE(popup->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Try"));
        const QStringList rows = rowsOf(popup);
        QCOMPARE(rows.size(), 3);
        // Three different entries (two of them may share a phrase).
        for (const QString &row : rows)
            QVERIFY(rows.count(row) <= search->entryPhrases().count(row));
        QCOMPARE(popup->geometry().topLeft(), search->mapTo(host, QPoint(0, search->height())));
        QCOMPARE(popup->width(), search->width());
        // The tool tip is taken away while the popup shows and is back at the end of the test,
        // when the popup has closed.
        QVERIFY(edit()->toolTip().isEmpty());

        // A row runs the action of the entry it shows.
        QListWidgetItem *first = popup->listWidget()->item(0);
        // Copied before the click, because choosing a row may rebuild the list and delete the
        // item.
        const QString phrase = first->text();
        // Item views receive their mouse events on the viewport, and visualItemRect() uses its
        // coordinates.
        QTest::mouseClick(popup->listWidget()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          popup->listWidget()->visualItemRect(first).center());
        QVERIFY(!popup->isVisible());
        QCOMPARE(leaveRequests, 1);
        QCOMPARE(history(), QStringList{phrase});
        // A choice from this popup is reported as "Recent", one from the completion list as
        // "Found".
        QVERIFY(reports.contains(report("Recent", phrase)));
        QCOMPARE(edit()->toolTip(), QStringLiteral("Enter text to find the function you need"));
    }

    void typingCancelsTheSuggestions()
    {
        writeMap(FixtureMap);
        makeField();
        QTest::mouseClick(edit(), Qt::LeftButton);
        // The key arrives within the second that the click started, while the suggestions are
        // still pending.
        QTest::keyClicks(edit(), QStringLiteral("c"));
        // Nothing should come: wait past the second it would have taken.
        QTest::qWait(1300);
        QVERIFY(!search->recentPopupWidget()->isVisible());
    }

    // Fewer than three entries give as many rows as there are. An empty but valid map still opens
    // the popup, with no rows.
    void fewEntriesGiveFewerSuggestions_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<int>("rows");
        QTest::newRow("one") << QByteArray(R"({"modeCropActivate": ["Crop"]})") << 1;
        QTest::newRow("none") << QByteArray("{}") << 0;
    }
    void fewEntriesGiveFewerSuggestions()
    {
        QFETCH(QByteArray, map);
        QFETCH(int, rows);
        writeMap(map);
        makeField();
        QTest::mouseClick(edit(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search->recentPopupWidget()->isVisible(), 10000);
        QCOMPARE(search->recentPopupWidget()->listWidget()->count(), rows);
    }

    void lastSearchesAtOnce()
    {
        writeMap(FixtureMap);
        // The history is written oldest first and before the field is made, so "Same phrase" ends
        // up in front. The first phrase is in no entry of the fixture and gives no row.
        SearchWidget::addLastSearch(QStringLiteral("Gone from the map"));
        SearchWidget::addLastSearch(QStringLiteral("Crop"));
        SearchWidget::addLastSearch(QStringLiteral("Same phrase"));
        makeField();
        SearchDummy *popup = search->recentPopupWidget();
        QTest::mouseClick(edit(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 20000);
        QCOMPARE(popup->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Last search"));
        // A phrase under two ids shows twice; one no longer in the map not at all.
        QCOMPARE(rowsOf(popup), (QStringList{"Same phrase", "Same phrase", "Crop"}));

        // A second click leaves it as it is.
        QListWidgetItem *before = popup->listWidget()->item(0);
        // The same item pointer afterwards shows that the second click did not fill the list
        // again.
        QTest::mouseClick(edit(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->listWidget()->item(0), before);

        // Down moves to the first row; Return there runs it.
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        // Down in the field hands the focus to the list with row 0 current, so Return can follow
        // at once.
        QTest::keyClick(edit(), Qt::Key_Down);
        QVERIFY(popup->listWidget()->hasFocus());
        QCOMPARE(popup->listWidget()->currentRow(), 0);
        QTest::keyClick(popup->listWidget(), Qt::Key_Return);
        QVERIFY(!popup->isVisible());
        QCOMPARE(leaveRequests, 1);
        // Both ids of the phrase open this tool, so the expected name is the same for either row.
        QCOMPARE(modes, QStringList{QStringLiteral("modeCCBasicActivate")});
    }

    void returnClosesTheRecentPopup()
    {
        writeMap(FixtureMap);
        SearchWidget::addLastSearch(QStringLiteral("Crop"));
        makeField();
        edit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit()->hasFocus(), 20000);
        QTest::mouseClick(edit(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search->recentPopupWidget()->isVisible(), 20000);
        // Nothing was typed and no row is current, so Enter closes the popup without running an
        // action.
        QTest::keyClick(edit(), Qt::Key_Enter);
        QVERIFY(!search->recentPopupWidget()->isVisible());
        QCOMPARE(leaveRequests, 0);
        QCOMPARE(edit()->toolTip(), QStringLiteral("Enter text to find the function you need"));
    }

    void pressOutsideHidesTheRecentPopup()
    {
        writeMap(FixtureMap);
        SearchWidget::addLastSearch(QStringLiteral("Crop"));
        makeField();
        QTest::mouseClick(edit(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(search->recentPopupWidget()->isVisible(), 20000);
        // The check reads the real pointer position, so the pointer itself is moved: first just
        // inside the popup's corner, then near the far corner of the 700 by 400 host, outside it.
        QCursor::setPos(search->recentPopupWidget()->mapToGlobal(QPoint(5, 5)));
        search->hideRecentIfMouseOutside();
        QVERIFY(search->recentPopupWidget()->isVisible());
        QCursor::setPos(host->mapToGlobal(QPoint(690, 390)));
        search->hideRecentIfMouseOutside();
        QVERIFY(!search->recentPopupWidget()->isVisible());
    }

    void tourPreview()
    {
        writeMap(FixtureMap);
        makeField();
        SearchDummy *preview = search->previewPopupWidget();
        // Text set by the program that matches nothing shows neither the preview nor the "Not
        // found" note, unlike typed text.
        search->setSearchText(QStringLiteral("xyz"));
        QCOMPARE(edit()->text(), QStringLiteral("xyz"));
        QCoreApplication::processEvents();
        QVERIFY(!preview->isVisible());
        QVERIFY(!search->isNotFoundVisible());

        search->setSearchText(QStringLiteral("rOT"));
        QVERIFY(preview->isVisible());
        // Typing the same letters lists four phrases; the preview shows just the first of them.
        QCOMPARE(rowsOf(preview), QStringList{QStringLiteral("Rotate freely")});
        // The height is fixed for the single row, and the title label stays hidden.
        QCOMPARE(preview->height(), 40);
        QCOMPARE(preview->width(), search->width());
        QVERIFY(!preview->findChild<QLabel *>(QStringLiteral("label"))->isVisible());
        // The text is set, not typed, so the completer does not open its own list over the
        // preview.
        QVERIFY(!completionPopup()->isVisible());

        search->clearSearch();
        QVERIFY(!preview->isVisible());
        QVERIFY(edit()->text().isEmpty());
    }

    void disabledFieldIgnoresText()
    {
        writeMap(FixtureMap);
        makeField();
        // setText() signals a change even on a disabled line edit, so the field itself has to
        // ignore it.
        search->setEnabled(false);
        edit()->setText(QStringLiteral("zzqq"));
        QCoreApplication::processEvents();
        QVERIFY(!search->isNotFoundVisible());
    }

    // One Latin letter among Cyrillic ones is enough; digits and blanks do not count.
    void latinLetters()
    {
        QVERIFY(SearchWidget::hasLatinLetters(QStringLiteral("фото x")));
        QVERIFY(!SearchWidget::hasLatinLetters(QStringLiteral("фото 123")));
    }

    void newFeatureLink()
    {
        writeMap(FixtureMap);
        makeField();
        UrlRecorder recorder;
        // From here on an https address would be recorded by the test instead of starting a
        // browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        // The note is shown first, so that a hidden link is hidden by itself and not merely inside
        // a closed note.
        search->setNotFoundVisible(true);
        auto *link = search->notFoundPopupWidget()->findChild<QLabel *>(QStringLiteral("newFeatureButton"));
        QCOMPARE(link->text(), QStringLiteral("Suggest a new feature"));
        // The shipped address is the placeholder site's: the link is not offered, and nothing
        // would send a browser there.
        QVERIFY(link->isHidden());
        QTest::mouseClick(link, Qt::LeftButton);
        // Unregistered before the last check, which returns on failure, so the handler never
        // points to a recorder that has gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QVERIFY(recorder.opened.isEmpty());
    }
};

// The moc output included below covers UrlRecorder as well, since it also declares Q_OBJECT in
// this .cpp file.
TESSARO_TEST_MAIN(TestSearchWidget)
#include "tst_searchwidget.moc"
