<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>Не подключено.</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>Сначала подключите сварочный аппарат!</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Ожидание...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>Ошибка: файл экспорта не найден. Проверьте его на аппарате.</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>Ошибка: снимок не найден. Проверьте его на аппарате.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>Не удалось выделить память.</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>Не удалось отправить команду.</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>Не удалось получить данные.</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>Не удалось создать файл.</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>Номер снимка вне допустимого диапазона.</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Файл Excel (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>Точечный рисунок (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Завершено.</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>Ошибка: недопустимый файл.</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>Ошибка: превышено время ожидания связи.</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>Ошибка: доступ запрещён.</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>Ошибка: аппарат не подключён.</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>Ошибка: загрузка остановлена до завершения.</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>FIFO (именованный канал)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>сокет</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>символьное устройство</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>блочное устройство</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>не обычный файл</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>имя элемента содержит управляющий символ.</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>не удаётся прочитать каталог пакета.</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>нет временной папки для него.</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>Подключено.    SN: %1  |  Модель: 0x%2  |  Версия: %3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>Получение... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>Слишком много данных: аппарат сообщил о %1 байтах, принять можно не более %2.</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>Неверные данные снимка: %1 x %2 пикселей не соответствуют %3 полученным байтам.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>Неверные данные снимка: аппарат прислал байтов: %1 — слишком мало для ширины и высоты снимка.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>Неверные данные снимка: аппарат прислал байтов: %1 — слишком мало для ширины и высоты снимка.</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>Ошибка: %1 слишком велик для аппарата (не более %2 байт). Ничего не отправлено.</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>Ошибка: не удалось прочитать %1 до конца.</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>Ошибка: %1 — это %2, а не файл. Ничего не отправлено.</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>Ошибка: нельзя использовать папку %1: %2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 встречается в пакете дважды.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 — символическая ссылка.</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 — устройство, канал или сокет.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 — папка.</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 находится не на верхнем уровне пакета.</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 повреждён: размер или CRC-32 не совпадают.</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>Не удалось записать %1.</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>%1 в ней — не файл; удалите его.</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>её путь слишком длинный для элемента %1.</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 носит имя файла блокировки рабочей папки.</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>её использует другой запуск пакета%1; ожидание %2 с.</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>её файл блокировки %1 нельзя использовать: %2</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabFirmware</name>
    <message>
        <source>Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be dragged here.</source>
        <translation>Выбор файлов образа прошивки или одного пакета прошивки для отправки на аппарат. Файлы также можно перетащить сюда.</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Область для перетаскивания</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Ход загрузки</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>Загрузка ещё не выполнялась.</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>Пакет: отправлено %1%</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1: отправлено %2%</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>Или перетащите файлы сюда.</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>Выбрать файлы ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>Идёт загрузка прошивки. Дождитесь её окончания, прежде чем закрывать окно.</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>Номер снимка:</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Считать</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>Считывание снимка</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>Загружает журнал сварок аппарата и сохраняет его в файл CSV.</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Ход получения</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>Получение ещё не выполнялось.</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>Номер снимка</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>Номер снимка сварки, от 1 до 500; Enter считывает его.</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>Считывает снимок сварки с этим номером и сохраняет его в файл BMP.</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>Код модели</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>Аппаратная модель сварочного аппарата; записывается кнопкой «Записать».</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>Записывает выбранный код модели в аппарат.</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>Подключение</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Не подключено</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTabControl</name>
    <message>
        <source>Pages</source>
        <translation>Страницы</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTessalyDlg</name>
    <message>
        <source>Firmware</source>
        <translation>Прошивка</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Журнал</translation>
    </message>
</context>
</TS>
