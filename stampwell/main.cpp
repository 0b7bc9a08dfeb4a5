// Stampwell: lays copies of a photo out on paper, previews, prints and saves the pages.
// Started by the editor with the photo's path and a marker argument.

#include "app/settingsformat.h"
#include "appdatamanager.h"
#include "filesutils.h"
#include "localization.h"
#include "logs.h"
#include "printdialog.h"
#include "singleinstance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Stampwell"));
    // Before any settings are made: every QSettings writes its file whole or keeps the old one.
    SettingsFormat::makeDefault();
    CheckSettingsFiles();
    InstallTranslation(InterfaceLanguage());

    InitializeLogs();
    WriteLog(QStringLiteral("KelvorImageUtils - initS"));
    WriteLog(QStringLiteral("KelvorImageUtils - initE"));
    const QString fonts = TFormPrint::ResourcesFolder() + QStringLiteral("/Fonts");
    UpdatePrivateFonts(fonts, false);
    WriteLog(QStringLiteral("DlgPrint - initS"));
    CreateAppDataManager();
    WriteLog(QStringLiteral("DlgPrint - initE"));

    int rc = 0;
    {
        SingleInstance instance;
        if (instance.acquire() == SingleInstance::HandedOver) {
            rc = 0;
        } else {
            TFormPrint dialog(QCoreApplication::arguments());
            if (dialog.argumentsComplete()) {
                QObject::connect(&instance, &SingleInstance::startRequested, &dialog, &TFormPrint::AppMessage);
                dialog.show();
                rc = app.exec();
            }
        }
    }

    WriteLog(QStringLiteral("DlgPrint - finS"));
    DestroyAppDataManager();
    WriteLog(QStringLiteral("DlgPrint - finE"));
    UpdatePrivateFonts(fonts, true);
    WriteLog(QStringLiteral("KelvorImageUtils - finS"));
    WriteLog(QStringLiteral("KelvorImageUtils - finE"));
    return rc;
}
