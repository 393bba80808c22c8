<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>No conectado.</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>¡Conecte primero la empalmadora de fusión!</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Esperando...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>Error: no se encontró el archivo de exportación. Compruébelo en el equipo.</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>Error: no se encontró la imagen. Compruébela en el equipo.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>No se pudo reservar memoria.</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>No se pudo enviar el comando.</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>No se pudieron recibir los datos.</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>No se pudo crear el archivo.</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>ID de imagen fuera de rango.</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Archivo de Excel (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>Imagen de mapa de bits (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Completado.</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>Error: archivo no válido.</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>Error: tiempo de espera de comunicación agotado.</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>Error: acceso denegado.</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>Error: el equipo no está conectado.</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>Error: la carga se detuvo antes de completarse.</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>una carpeta</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>una FIFO (tubería con nombre)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>un dispositivo de caracteres</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>un dispositivo de bloques</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>no un archivo normal</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>el nombre de un elemento contiene un carácter de control.</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>no se puede leer el directorio del paquete.</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>no hay ninguna carpeta temporal donde ponerlo.</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>Conectado.    N.º de serie: %1  |  Modelo: 0x%2  |  Versión: %3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>Recibiendo... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>Datos demasiado grandes: la empalmadora anunció %1 bytes; se pueden recibir como máximo %2.</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>Datos de imagen no válidos: %1 x %2 píxeles no corresponden a los %3 bytes recibidos.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>Datos de imagen no válidos: la empalmadora envió %1 byte, demasiado poco para contener el ancho y el alto de la imagen.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>Datos de imagen no válidos: la empalmadora envió %1 bytes, demasiado pocos para contener el ancho y el alto de la imagen.</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>Error: %1 es demasiado grande para la empalmadora (como máximo %2 bytes). No se envió nada.</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>Error: no se pudo leer %1 hasta el final.</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>Error: %1 es %2, no un archivo. No se envió nada.</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>Error: no se puede usar la carpeta %1: %2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 aparece dos veces en el paquete.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 es un enlace simbólico.</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 es un dispositivo, una tubería o un socket.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 es una carpeta.</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 no está en el nivel superior del paquete.</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 está dañado: su tamaño o su CRC-32 no coinciden.</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>No se pudo escribir %1.</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>%1 que contiene no es un archivo; elimínelo.</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>su ruta es demasiado larga para el elemento %1.</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 lleva el nombre del archivo de bloqueo de la carpeta de preparación.</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>otra ejecución de paquete%1 la está usando; se esperó %2 segundos.</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>su archivo de bloqueo %1 no se puede usar: %2</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabFirmware</name>
    <message>
        <source>Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be dragged here.</source>
        <translation>Elige los archivos de imagen de firmware, o un paquete de firmware, que se enviarán a la empalmadora. También se pueden arrastrar archivos aquí.</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Zona para soltar</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Progreso de la carga</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>Todavía no se ha realizado ninguna carga.</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>Paquete: %1% enviado</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1: %2% enviado</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>O arrastre los archivos aquí.</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>Elegir archivo(s) ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>Se está cargando un firmware. Espere a que termine antes de cerrar.</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>Recibir</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>ID de imagen:</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Obtener</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>Obtener imagen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Establecer</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>Descarga el historial de empalmes de la empalmadora y lo guarda como archivo CSV.</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progreso de la descarga</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>Todavía no se ha realizado ninguna descarga.</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>ID de imagen</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>El número de la imagen de empalme que se obtendrá, de 1 a 500; Intro la obtiene.</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>Obtiene la imagen de empalme con este número y la guarda como archivo BMP.</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>Código de modelo</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>El modelo de hardware de la empalmadora, que escribe «Establecer».</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>Escribe el código de modelo elegido en la empalmadora.</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>Todos los archivos (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>Conexión</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>No conectado</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTabControl</name>
    <message>
        <source>Pages</source>
        <translation>Páginas</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTessalyDlg</name>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historial</translation>
    </message>
</context>
</TS>
