/*
 * Plays an animation in the interface language and offers a way on or a tutorial page, whose
 * button is hidden when the address is a placeholder. The campaign suffix is added only when that
 * button is clicked, so tutorialUrl can be used without it.
 */
#include "notices/mediainfodialog.h"

#include "engine/appservices.h"
#include "engine/engine.h"
#include "gui/helplink.h"
#include "app/siteaddress.h"

#include "ui_mediainfodialog.h"

#include <QFileInfo>
#include <QMovie>
#include <QSettings>
#include <QUrl>

MediaInfoDialog::MediaInfoDialog(QWidget *parent) : QDialog(parent), ui(new Ui::MediaInfoDialog)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);

    infoIcon.load(QStringLiteral(":/styles/dark/resources/styles/dark/i.png"));
    ui->info->setImage(&infoIcon, QPoint(0, 0), true);

    resize(100, 100);

    // Owned by the dialog as its parent, so the destructor does not delete it.
    animation = new QMovie(animationPath(), QByteArray(), this);
    ui->label->setMovie(animation);
    animation->start();

    QFont font = ui->label_8->font();
    font.setPixelSize(16);
    ui->label_8->setFont(font);

    // A placeholder page opens nothing: the button is not offered, as the other help links are not.
    ui->tutorialButton->setVisible(!isPlaceholderAddress(QUrl(tutorialUrl(), QUrl::TolerantMode)));
}

MediaInfoDialog::~MediaInfoDialog()
{
    ui->info->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

// For language "de" this tries "tutorials/fgExtractStartup_de.gif" and falls back to the name
// without a language, whose existence is not checked.
QString MediaInfoDialog::animationPath()
{
    const QString localised = QStringLiteral("tutorials/fgExtractStartup_") + uiLanguage() + QStringLiteral(".gif");
    return QFileInfo::exists(localised) ? localised : QStringLiteral("tutorials/fgExtractStartup.gif");
}

QString MediaInfoDialog::tutorialUrl()
{
    return Sites::address(Sites::Site::Product)
           + tr("/kak-zamenit-fon-na-photo.php?utm_source=help&utm_medium=headers");
}

void MediaInfoDialog::on_continueButton_clicked() { accept(); }

void MediaInfoDialog::on_tutorialButton_clicked()
{
    openHelpLink(tutorialUrl() + Engine::instance()->utmCampaign());
}

void MediaInfoDialog::on_checkBox_toggled(bool checked)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("MediaInfoDialog"));
    // The title at the moment of the click is the key, so the caller must set it beforehand; each
    // title has its own flag.
    settings.setValue(windowTitle(), checked);
}
