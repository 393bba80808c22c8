<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>Non connecté.</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>Connectez d&apos;abord la soudeuse à fibre optique !</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>En attente...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>Erreur : fichier d&apos;export introuvable. Vérifiez-le sur l&apos;appareil.</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>Erreur : image introuvable. Vérifiez-la sur l&apos;appareil.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>Échec de l&apos;allocation de mémoire.</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>Échec de l&apos;envoi de la commande.</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>Échec de la réception des données.</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>Échec de la création du fichier.</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>Numéro d&apos;image hors limites.</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Fichier Excel (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>Image bitmap (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>Erreur : fichier non valide.</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>Erreur : délai de communication dépassé.</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>Erreur : accès refusé.</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>Erreur : l&apos;appareil n&apos;est pas connecté.</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>Erreur : le transfert a été arrêté avant la fin.</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>un dossier</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>une FIFO (tube nommé)</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>un socket</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>un périphérique en mode caractère</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>un périphérique en mode bloc</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>le nom d&apos;un élément contient un caractère de contrôle.</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>le répertoire du paquet est illisible.</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>aucun dossier temporaire n&apos;est disponible.</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>Connecté.    N° de série : %1  |  Modèle : 0x%2  |  Version : %3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>Réception... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>Données trop volumineuses : la soudeuse a annoncé %1 octets, %2 au plus peuvent être reçus.</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>Données d&apos;image non valides : %1 x %2 pixels ne correspondent pas aux %3 octets reçus.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>Données d&apos;image non valides : la soudeuse a envoyé %1 octet, trop peu pour contenir la largeur et la hauteur de l&apos;image.</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>Données d&apos;image non valides : la soudeuse a envoyé %1 octets, trop peu pour contenir la largeur et la hauteur de l&apos;image.</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>Erreur : %1 est trop volumineux pour la soudeuse (%2 octets au plus). Rien n&apos;a été envoyé.</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>Erreur : %1 n&apos;a pas pu être lu jusqu&apos;au bout.</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>Erreur : %1 est %2, pas un fichier. Rien n&apos;a été envoyé.</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>Erreur : impossible d&apos;utiliser le dossier %1 : %2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 figure deux fois dans le paquet.</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 est un lien symbolique.</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 est un périphérique, un tube ou un socket.</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 est un dossier.</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 n&apos;est pas à la racine du paquet.</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 est endommagé : sa taille ou son CRC-32 ne correspond pas.</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>%1 n&apos;a pas pu être écrit.</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>%1 qu&apos;il contient n&apos;est pas un fichier ; supprimez-le.</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>son chemin est trop long pour l&apos;élément %1.</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 porte le nom du fichier de verrou du dossier de préparation.</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>une autre exécution de paquet%1 l&apos;utilise ; attente de %2 secondes.</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>son fichier de verrou %1 est inutilisable : %2</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabFirmware</name>
    <message>
        <source>Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be dragged here.</source>
        <translation>Choisit les fichiers d&apos;image du micrologiciel, ou un paquet de micrologiciel, à envoyer à la soudeuse. Les fichiers peuvent aussi être glissés ici.</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>Zone de dépôt</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>Progression du transfert</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>Aucun transfert n&apos;a encore eu lieu.</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>Paquet : %1 % envoyé</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1 : %2 % envoyé</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>Ou glissez le(s) fichier(s) ici.</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>Choisir des fichiers ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>Une mise à jour du micrologiciel est en cours. Attendez qu&apos;elle soit terminée avant de fermer.</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>Recevoir</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>N° d&apos;image :</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Obtenir</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>Obtenir une image</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Définir</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>Télécharge l&apos;historique des soudures de la soudeuse et l&apos;enregistre dans un fichier CSV.</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progression du téléchargement</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>Aucun téléchargement n&apos;a encore eu lieu.</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>Numéro d&apos;image</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>Le numéro de l&apos;image de soudure à obtenir, de 1 à 500 ; Entrée l&apos;obtient.</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>Obtient l&apos;image de soudure de ce numéro et l&apos;enregistre dans un fichier BMP.</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>Code du modèle</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>Le modèle matériel de la soudeuse, écrit par « Définir ».</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>Écrit le code de modèle choisi dans la soudeuse.</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Non connecté</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTabControl</name>
    <message>
        <source>Pages</source>
        <translation>Pages</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTessalyDlg</name>
    <message>
        <source>Firmware</source>
        <translation>Micrologiciel</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
</context>
</TS>
