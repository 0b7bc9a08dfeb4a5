<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>TFormFinalSave</name>
    <message>
        <source>The file was saved. Do you want to open it?</source>
        <translation>Файл успешно сохранен. Хотите открыть его для просмотра?</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Open folder with the file</source>
        <translation>Открыть папку с файлом</translation>
    </message>
</context>
<context>
    <name>TFormFormatsEditor</name>
    <message>
        <source>Paper</source>
        <translation>Бумага</translation>
    </message>
    <message>
        <source>Formats:</source>
        <translation>Форматы:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Название:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Ширина:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Высота:</translation>
    </message>
    <message>
        <source>Preview:</source>
        <translation>Просмотр:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>см</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>мм</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>пиксели</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>дюймы</translation>
    </message>
</context>
<context>
    <name>TFormPrint</name>
    <message>
        <source>Printer:</source>
        <translation>Принтер:</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Свойства</translation>
    </message>
    <message>
        <source>Paper:</source>
        <translation>Бумага:</translation>
    </message>
    <message>
        <source>Set up</source>
        <translation>Настройка</translation>
    </message>
    <message>
        <source>200 dpi - economy </source>
        <translation>200 dpi - экономичное </translation>
    </message>
    <message>
        <source>300 dpi - standard </source>
        <translation>300 dpi - стандарт </translation>
    </message>
    <message>
        <source>600 dpi - premium</source>
        <translation>600 dpi - премиум</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Альбомная</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Книжная</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Разрешение:</translation>
    </message>
    <message>
        <source>Orientation:</source>
        <translation>Ориентация:</translation>
    </message>
    <message>
        <source>Photos:</source>
        <translation>Фотографии:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Plain</source>
        <translation>Обычные</translation>
    </message>
    <message>
        <source>Crosses</source>
        <translation>Крестики</translation>
    </message>
    <message>
        <source>Lines</source>
        <translation>Линии</translation>
    </message>
    <message>
        <source>Copies:</source>
        <translation>Количество:</translation>
    </message>
    <message>
        <source>Cut marks:</source>
        <translation>Маркеры обрезки:</translation>
    </message>
    <message>
        <source>Margins (millimetres):</source>
        <translation>Поля (миллиметры):</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Верхнее:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Нижнее:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Левое:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Правое:</translation>
    </message>
    <message>
        <source>Spacing between copies:</source>
        <translation>Отступы между копиями:</translation>
    </message>
    <message>
        <source>Save layout as...</source>
        <translation>Сохранить макет как...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>PDF file</source>
        <translation>Файл в формате PDF</translation>
    </message>
    <message>
        <source>TIFF file</source>
        <translation>Файл в формате TIFF</translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation>Файлы PNG</translation>
    </message>
    <message>
        <source>JPEG files (quality 100%)</source>
        <translation>Файлы JPEG (качество 100%)</translation>
    </message>
    <message>
        <source>JPEG files (quality 90%)</source>
        <translation>Файлы JPEG (качество 90%)</translation>
    </message>
    <message>
        <source>JPEG files (quality 80%)</source>
        <translation>Файлы JPEG (качество 80%)</translation>
    </message>
    <message>
        <source>JPEG files (quality 65%)</source>
        <translation>Файлы JPEG (качество 65%)</translation>
    </message>
</context>
<context>
    <name>TProgressForm</name>
    <message>
        <source>Printing...</source>
        <translation>Печать...</translation>
    </message>
    <message>
        <source>Page...</source>
        <translation>Страница...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>of</source>
        <translation>из</translation>
    </message>
    <message>
        <source>Creating pages</source>
        <translation>Создание страниц</translation>
    </message>
    <message>
        <source>Saving</source>
        <translation>Сохранение</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Подготовка</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Завершение</translation>
    </message>
    <message>
        <source>New format</source>
        <translation>Новый формат</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Delete the selected paper format?</source>
        <translation>Удалить выбранный формат бумаги?</translation>
    </message>
    <message>
        <source>The paper formats have been changed. Save the changes?</source>
        <translation>Форматы бумаги были изменены. Сохранить изменения?</translation>
    </message>
    <message>
        <source>No printers found. Printing is not possible.</source>
        <translation>Принтеры не найдены. Печать невозможна.</translation>
    </message>
    <message>
        <source>Cannot apply the properties to the printer:</source>
        <translation>Невозможно применить свойства к принтеру:</translation>
    </message>
    <message>
        <source>PDF files</source>
        <translation>Файлы PDF</translation>
    </message>
    <message>
        <source>TIFF files</source>
        <translation>Файлы TIFF</translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation>Файлы PNG</translation>
    </message>
    <message>
        <source>JPG files</source>
        <translation>Файлы JPG</translation>
    </message>
    <message>
        <source>Warning: the photo was resized to fit on the sheet.</source>
        <translation>Предупреждение: Размер фотографии изменен для умещения ее на листе.</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <translation>Пожалуйста, подождите...</translation>
    </message>
    <message>
        <source>No photo loaded. Printing is not possible.</source>
        <translation>Фотография не загружена. Печать невозможна.</translation>
    </message>
    <message>
        <source>The margins leave no room on the sheet for the photo.</source>
        <translation>Поля не оставляют на листе места для фотографии.</translation>
    </message>
    <message>
        <source>Could not read the photo file:</source>
        <translation>Не удалось прочитать файл фотографии:</translation>
    </message>
    <message>
        <source>Could not write the file:</source>
        <translation>Не удалось записать файл:</translation>
    </message>
    <message>
        <source>Page %1: %2</source>
        <translation>Страница %1: %2</translation>
    </message>
    <message>
        <source>Could not send the pages to the printer.</source>
        <translation>Не удалось отправить страницы на принтер.</translation>
    </message>
    <message>
        <source>Not enough memory to create the page.</source>
        <translation>Недостаточно памяти для создания страницы.</translation>
    </message>
    <message>
        <source>The page is too large: %1 × %2 pixels at %3 dpi. A page may have at most %4 megapixels: choose a lower resolution or a smaller paper format.</source>
        <translation>Страница слишком велика: %1 × %2 пикселей при %3 dpi. Страница может содержать не более %4 мегапикселей: выберите меньшее разрешение или меньший формат бумаги.</translation>
    </message>
    <message>
        <source>The file already exists:</source>
        <translation>Файл уже существует:</translation>
    </message>
    <message>
        <source>These files already exist:
%1
Replace them?</source>
        <translation>Эти файлы уже существуют:
%1
Заменить их?</translation>
    </message>
</context>
</TS>
