/*
 * Dresses a generated form with pictures from the current language's folder and passes its two
 * button clicks on as signals. The images are members handed to the drawing widgets by pointer, so
 * the destructor takes them back before they go. A picture that fails to load is logged and leaves
 * its area without an image, while a button without its picture is restyled to show text.
 */
#include "notices/startuptutorialwidget.h"

#include "engine/appservices.h"

#include "ui_startuptutorialwidget.h"

#include <QDebug>
#include <QFileInfo>

StartupTutorialWidget::StartupTutorialWidget(QWidget *parent)
    : DrawWidget(parent), ui(new Ui::StartupTutorialWidget)
{
    ui->setupUi(this);
    // File names are appended to this without a separator, so the path has to end with one.
    const QString folder = localeResourcePath();

    splashImage.load(folder + QStringLiteral("tutorialSplash.png"));
    if (splashImage.isNull())
        qDebug().noquote() << "\033[0m" << "Can't load tutorialSplash";
    scaleToFill = true;
    if (!splashImage.isNull())
        setImage(&splashImage, QPoint(0, 0), true);
    setBackgroundColor(QColor(27, 29, 31));

    labelImage.load(folder + QStringLiteral("tutorialStartupLabel.png"));
    if (labelImage.isNull())
        qDebug().noquote() << "\033[0m" << "Can't load tutorialStartupLabel";
    else
        ui->widget->setImage(&labelImage, QPoint(0, 0), true);
    ui->widget->setBackgroundColor(Qt::transparent);
    ui->widget->scaleToFit = true;
    ui->widget->setSizeHint(QSize(566, 30));

    QFont font = ui->label->font();
    font.setPixelSize(14);
    ui->label->setFont(font);

    ui->tBeginButton->setStyleSheet(QStringLiteral("QPushButton#tBeginButton {border-image: url(") + folder
                                    + QStringLiteral("beginTutorialNormalBtn.png);border-width: 0px;}"
                                                     "QPushButton:hover#tBeginButton {border-image: url(")
                                    + folder + QStringLiteral("beginTutorialHoverBtn.png);border-width: 0px;}"));
    ui->tSkipButton->setStyleSheet(QStringLiteral("QPushButton#tSkipButton {border-image: url(") + folder
                                   + QStringLiteral("skipTutorialNormal.png);border-width: 0px;}"
                                                    "QPushButton:hover#tSkipButton {border-image: url(")
                                   + folder + QStringLiteral("skipTutorialHover.png);border-width: 0px;}"));

    // Only some languages have the two pictures; elsewhere the buttons are drawn with their texts
    // (a missing border image leaves a button blank, an invisible click area).
    if (!QFileInfo::exists(folder + QStringLiteral("beginTutorialNormalBtn.png"))) {
        ui->tBeginButton->setText(tr("Start the tour"));
        QFont font = ui->tBeginButton->font();
        font.setPixelSize(16);
        font.setBold(true);
        ui->tBeginButton->setFont(font);
        // Setting a style sheet replaces the earlier one as a whole, so the rules naming the
        // absent picture are gone after this call.
        ui->tBeginButton->setStyleSheet(QStringLiteral(
            "QPushButton#tBeginButton {border: none; border-radius: 4px; background-color: rgb(14, 120, 202);"
            "color: rgb(249, 249, 249);}"
            "QPushButton:hover#tBeginButton {background-color: rgb(38, 142, 224);}"));
    }
    // Each button is tested on its own and by its normal picture alone, so a folder holding one of
    // the two gives one picture button and one text button.
    if (!QFileInfo::exists(folder + QStringLiteral("skipTutorialNormal.png"))) {
        ui->tSkipButton->setText(tr("Skip tutorial"));
        QFont font = ui->tSkipButton->font();
        font.setPixelSize(11);
        font.setUnderline(true);
        ui->tSkipButton->setFont(font);
        ui->tSkipButton->setStyleSheet(QStringLiteral(
            "QPushButton#tSkipButton {border: none; padding: 0px; background: transparent;"
            "color: rgb(139, 142, 151);}"
            "QPushButton:hover#tSkipButton {color: rgb(228, 228, 228);}"));
    }

    connect(ui->tBeginButton, &QPushButton::clicked, this, &StartupTutorialWidget::beginButtonClicked);
    connect(ui->tSkipButton, &QPushButton::clicked, this, &StartupTutorialWidget::skipButtonClicked);
}

StartupTutorialWidget::~StartupTutorialWidget()
{
    // The image members are destroyed before the base class and the child widgets are, so both
    // pointers are cleared while the images still exist. Deleting the form comes last because
    // ui->widget is reached through it; that frees only the struct, and the widgets go with their
    // parent.
    setImage(nullptr, QPoint(0, 0), false);
    ui->widget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

// The name fits the pattern setupUi() connects by itself, and the begin click is also forwarded by
// the constructor's connection. Work added here would run in addition to beginButtonClicked, not
// instead of it.
void StartupTutorialWidget::on_tBeginButton_clicked() {}
