#include "localization.h"

namespace Texts {
QString ProductName() { return QStringLiteral("Tessaro"); }
QString MakerName() { return QStringLiteral("Kelvor Software"); }
QString PagesOf() { return QString::fromUtf8("из"); }
QString CreatingPages() { return QString::fromUtf8("Создание страниц"); }
QString Saving() { return QString::fromUtf8("Сохранение"); }
QString Preparing() { return QString::fromUtf8("Подготовка"); }
QString Finishing() { return QString::fromUtf8("Завершение"); }
QString NewFormat() { return QString::fromUtf8("Новый формат"); }
QString Print() { return QString::fromUtf8("Печать"); }
QString DeleteFormatQuestion() { return QString::fromUtf8("Удалить выбранный формат бумаги?"); }
QString FormatsChangedQuestion()
{
    return QString::fromUtf8("Форматы бумаги были изменены. Сохранить изменения?");
}
QString NoPrinters() { return QString::fromUtf8("Принтеры не найдены. Печать невозможна."); }
QString CannotApplyProperties() { return QString::fromUtf8("Невозможно применить свойства к принтеру:"); }
QString PdfFiles() { return QString::fromUtf8("Файлы PDF"); }
QString TiffFiles() { return QString::fromUtf8("Файлы TIFF"); }
QString PngFiles() { return QString::fromUtf8("Файлы PNG"); }
QString JpgFiles() { return QString::fromUtf8("Файлы JPG"); }
QString FitWarning()
{
    return QString::fromUtf8("Предупреждение: Размер фотографии изменен для умещения ее на листе.");
}
QString PleaseWait() { return QString::fromUtf8("Пожалуйста, подождите..."); }
QString NoPhoto() { return QString::fromUtf8("Фотография не загружена. Печать невозможна."); }
QString NoPrintableArea() { return QString::fromUtf8("Поля не оставляют на листе места для фотографии."); }
QString PhotoUnreadable() { return QString::fromUtf8("Не удалось прочитать файл фотографии:"); }
QString CannotWriteFile() { return QString::fromUtf8("Не удалось записать файл:"); }
QString PrintFailed() { return QString::fromUtf8("Не удалось отправить страницы на принтер."); }
QString OutOfMemory() { return QString::fromUtf8("Недостаточно памяти для создания страницы."); }
QString FileExists() { return QStringLiteral("The file already exists:"); }
QString ReplaceFilesQuestion() { return QStringLiteral("These files already exist:\n%1\nReplace them?"); }
} // namespace Texts

std::unique_ptr<QSettings> OpenSettingsKey()
{
    auto settings = std::make_unique<QSettings>(Texts::MakerName(), Texts::ProductName());
    if (settings->status() != QSettings::NoError)
        return nullptr;
    return settings;
}
