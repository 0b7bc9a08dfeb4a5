/*
 * Lays out the start screen and forwards its buttons as signals. The constructor loads both
 * background pictures, sets texts, fonts and styles, and then measures the two small buttons. From
 * then on each resize picks the large or the small arrangement and sets picture, button places and
 * label text together. The drawing widget works with pointers to the image members, so the
 * destructor clears the pointer first.
 */
#include "notices/startupwidget.h"

#include "app/appconfig.h"
#include "engine/appservices.h"

#include "ui_startupwidget.h"

namespace {
// The pictures carry only a mark at the left: the lettering is the button's own text beside it,
// so it follows the interface language.
QString pictureButtonStyle(const QString &name, const QString &folder, const QString &normal, const QString &hover,
                           const QString &text, const QString &hoverText)
{
    // The object name in the selector keeps the rule to one button. Under the pointer both rules
    // match, so hoverText needs only the properties that change: padding and alignment from the
    // first rule stay in force, and an empty hoverText leaves the lettering as it was.
    return QStringLiteral("QPushButton#") + name + QStringLiteral(" {border-image: url(") + folder + normal
           + QStringLiteral(");border-width: 0px;background: transparent;") + text
           + QStringLiteral("}QPushButton:hover#") + name + QStringLiteral(" {border-image: url(") + folder + hover
           + QStringLiteral(");border-width: 0px;background: transparent;") + hoverText + QStringLiteral("}");
}

const int MarkWidth = 18;   // the clock and play marks of the two small buttons, with a gap
// Left padding of the open button's text in pixels; buttonWidth() does not use it, as that button
// is never resized to its text.
const int OpenMarkWidth = 48;

void setPixelFont(QWidget *widget, int pixels, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}

// At least the picture's width; wider when the text would not fit beside the mark.
int buttonWidth(const QPushButton *button, int pictureWidth)
{
    // With a picture 120 wide, a text of 110 gives 18 + 110 + 4 = 132, while a text of 90 gives
    // 112 and the picture's 120 wins. A picture that failed to load has width 0, so the text alone
    // decides.
    return qMax(pictureWidth, MarkWidth + button->fontMetrics().horizontalAdvance(button->text()) + 4);
}
} // namespace

StartupWidget::StartupWidget(QWidget *parent) : DrawWidget(parent), ui(new Ui::StartupWidget)
{
    ui->setupUi(this);
    // One folder for every picture: a file missing there is not looked up elsewhere.
    const QString folder = localeResourcePath();
    // Both sizes are loaded up front because resizeEvent() switches between them at any time.
    startupImage.load(folder + QStringLiteral("startup.png"));
    smallStartupImage.load(folder + QStringLiteral("smallStartup.png"));

    ui->widget->setImage(&startupImage, QPoint(0, 0), true);
    ui->widget->setBackgroundColor(Qt::transparent);
    setBackgroundColor(AppConfig::instance().background);

    connect(ui->sOpenButton, &QPushButton::clicked, this, &StartupWidget::openButtonClicked);
    connect(ui->sTutorialButton, &QPushButton::clicked, this, &StartupWidget::tutorialButtonClicked);
    connect(ui->sBeginTutorialButton, &QPushButton::clicked, this, &StartupWidget::beginTutorialButtonClicked);
    connect(ui->sRecentButton, &QPushButton::clicked, this, [this] {
        // pos() is relative to the button's parent and the mapping goes through ui->widget, so the
        // point is right only while the button sits directly in that widget. Adding the height
        // gives the lower edge, where a menu can open beneath the button.
        QPoint corner = ui->sRecentButton->pos();
        corner.ry() += ui->sRecentButton->height();
        emit recentButtonClicked(ui->widget->mapToGlobal(corner));
    });

    ui->sOpenButton->setText(tr("Open photo"));
    ui->sOpenButton->setToolTip(tr("Open a photo to edit"));
    setPixelFont(ui->sOpenButton, 15, true);
    ui->sRecentButton->setText(tr("Recent photos"));
    ui->sRecentButton->setToolTip(tr("Open one of the photos you edited recently"));
    setPixelFont(ui->sRecentButton, 12, false);
    ui->sTutorialButton->setText(tr("Online tutorial"));
    ui->sTutorialButton->setToolTip(tr("Open the tutorial on the website in your browser"));
    setPixelFont(ui->sTutorialButton, 12, false);

    const QString openText = QStringLiteral("color: rgb(249, 249, 249);padding-left: %1px;").arg(OpenMarkWidth);
    const QString smallText = QStringLiteral("color: rgb(200, 204, 210);text-align: left;padding-left: %1px;")
                                  .arg(MarkWidth);
    const QString smallHover = QStringLiteral("color: rgb(240, 242, 245);");
    ui->sOpenButton->setStyleSheet(pictureButtonStyle(QStringLiteral("sOpenButton"), folder,
                                                      QStringLiteral("openNormalBtn.png"),
                                                      QStringLiteral("openHoverBtn.png"), openText, QString()));
    ui->sRecentButton->setStyleSheet(pictureButtonStyle(QStringLiteral("sRecentButton"), folder,
                                                        QStringLiteral("recentNormalBtn.png"),
                                                        QStringLiteral("recentHoverBtn.png"), smallText, smallHover));
    ui->sTutorialButton->setStyleSheet(pictureButtonStyle(QStringLiteral("sTutorialButton"), folder,
                                                          QStringLiteral("tutorialNormalBtn.png"),
                                                          QStringLiteral("tutorialHoverBtn.png"), smallText,
                                                          smallHover));

    ui->sTutorWidget->hide();

    // The text-like buttons take the width of their picture, or of their text where it is longer.
    const QImage recent(folder + QStringLiteral("recentNormalBtn.png"));
    // Has to follow the setting of text and font, since the width is measured from them. The
    // height stays as the form gave it.
    ui->sRecentButton->resize(buttonWidth(ui->sRecentButton, recent.width()), ui->sRecentButton->height());
    const QImage tutorial(folder + QStringLiteral("tutorialNormalBtn.png"));
    ui->sTutorialButton->resize(buttonWidth(ui->sTutorialButton, tutorial.width()), ui->sTutorialButton->height());
}

StartupWidget::~StartupWidget()
{
    // ui->widget outlives the image members, as it is deleted by the base class, so its pointer to
    // them is cleared here, while the form can still be used to reach it.
    ui->widget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

void StartupWidget::setTutorialButtonShown(bool shown)
{
    // resizeEvent() moves this button but never changes its visibility, so the choice survives a
    // change of layout.
    ui->sTutorialButton->setVisible(shown);
}

void StartupWidget::resizeEvent(QResizeEvent *event)
{
    DrawWidget::resizeEvent(event);
    // Both sides must be big enough: 800 x 460 gives 799 > 798 and 459 > 458 and is large, while
    // 799 x 460 fails the first test and is small.
    largeLayout = width() - 1 > 798 && height() - 1 > 458;
    if (largeLayout) {
        // The places are tied to the picture chosen below, so positions, picture and fixed size
        // have to change together in both branches.
        ui->sOpenButton->move(270, 312);
        ui->sRecentButton->move(246, 382);
        ui->sTutorialButton->move(403, 382);
        ui->widget->setImage(&startupImage, QPoint(0, 0), false);
        ui->widget->setFixedSize(776, 441);
        ui->label->setText(tr("Teaching mode for familiarization with the program in just 8 steps!"));
    } else {
        ui->sOpenButton->move(148, 162);
        // The two small buttons start 157 pixels apart in both layouts (403 - 246 and 263 - 106),
        // which is the width the recent button can take before it reaches its neighbour.
        ui->sRecentButton->move(106, 232);
        ui->sTutorialButton->move(263, 232);
        ui->widget->setImage(&smallStartupImage, QPoint(0, 0), false);
        ui->widget->setFixedSize(505, 294);
        ui->label->setText(tr("Teaching mode in just 8 steps!"));
    }
}
