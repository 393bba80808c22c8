<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>Não conectado.</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>Conecte primeiro a máquina de emenda por fusão!</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Aguardando...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>Erro: arquivo de exportação não encontrado. Verifique-o no equipamento.</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>Erro: imagem não encontrada. Verifique-a no equipamento.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>Falha ao alocar memória.</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>Falha ao enviar o comando.</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>Falha ao receber os dados.</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>Falha ao criar o arquivo.</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>ID da imagem fora do limite.</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Arquivo do Excel (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>Imagem bitmap (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Concluído.</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>Erro: arquivo inválido.</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>Erro: tempo limite de comunicação esgotado.</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>Erro: acesso negado.</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>Erro: o equipamento não está conectado.</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>Erro: o envio foi interrompido antes de terminar.</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>uma pasta</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>um FIFO (pipe nomeado)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>um socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>um dispositivo de caracteres</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>um dispositivo de blocos</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>não um arquivo comum</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>o nome de um item contém um caractere de controle.</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>não é possível ler o diretório do pacote.</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>não há pasta temporária onde colocá-lo.</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>Conectado.    Nº de série: %1  |  Modelo: 0x%2  |  Versão: %3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>Recebendo... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>Dados grandes demais: a máquina de emenda anunciou %1 bytes; no máximo %2 podem ser recebidos.</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>Dados de imagem inválidos: %1 x %2 pixels não correspondem aos %3 bytes recebidos.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>Dados de imagem inválidos: a máquina de emenda enviou %1 byte, pouco demais para conter a largura e a altura da imagem.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>Dados de imagem inválidos: a máquina de emenda enviou %1 bytes, poucos demais para conter a largura e a altura da imagem.</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>Erro: %1 é grande demais para a máquina de emenda (no máximo %2 bytes). Nada foi enviado.</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>Erro: não foi possível ler %1 até o fim.</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>Erro: %1 é %2, não um arquivo. Nada foi enviado.</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>Erro: não é possível usar a pasta %1: %2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 aparece duas vezes no pacote.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 é um link simbólico.</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 é um dispositivo, pipe ou socket.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 é uma pasta.</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 não está no nível superior do pacote.</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 está danificado: o tamanho ou o CRC-32 não confere.</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>Não foi possível gravar %1.</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>%1 dentro dela não é um arquivo; remova-o.</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>o caminho é longo demais para o item %1.</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 tem o nome do arquivo de bloqueio da pasta de preparação.</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>outra execução de pacote%1 está usando-a; aguardou %2 segundos.</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>o arquivo de bloqueio %1 não pode ser usado: %2</translation>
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
        <translation>Escolhe os arquivos de imagem de firmware, ou um pacote de firmware, a enviar para a máquina de emenda. Os arquivos também podem ser arrastados para cá.</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Área para soltar</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Progresso do envio</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>Nenhum envio foi feito ainda.</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>Pacote: %1% enviado</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1: %2% enviado</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>Ou arraste o(s) arquivo(s) para cá.</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>Selecionar arquivo(s) ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>Um envio de firmware está em andamento. Aguarde até que termine antes de fechar.</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>Receber</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>ID da imagem:</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Obter</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>Obter imagem</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Definir</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>Baixa o histórico de emendas da máquina de emenda e o salva como arquivo CSV.</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progresso do download</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>Nenhum download foi feito ainda.</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>ID da imagem</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>O número da imagem de emenda a obter, de 1 a 500; Enter a obtém.</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>Obtém a imagem de emenda com este número e a salva como arquivo BMP.</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>Código do modelo</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>O modelo de hardware da máquina de emenda, gravado por “Definir”.</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>Grava o código de modelo escolhido na máquina de emenda.</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>Todos os arquivos (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>Conexão</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Não conectado</translation>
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
        <translation>Histórico</translation>
    </message>
</context>
</TS>
