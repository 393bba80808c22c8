<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>CoreWords</name>
    <message>
        <source>Not connected.</source>
        <translation>未连接。</translation>
    </message>
    <message>
        <source>Connect the Fusion Splicer first!</source>
        <translation>请先连接熔接机！</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>正在等待...</translation>
    </message>
    <message>
        <source>Error: Export file not found, Please Check it on Machine.</source>
        <translation>错误：未找到导出文件，请在设备上检查。</translation>
    </message>
    <message>
        <source>Error: Image not found, Please Check it on Machine.</source>
        <translation>错误：未找到图像，请在设备上检查。</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Alloc memory failed.</source>
        <translation>内存分配失败。</translation>
    </message>
    <message>
        <source>Send command failed.</source>
        <translation>发送命令失败。</translation>
    </message>
    <message>
        <source>Receive data failed.</source>
        <translation>接收数据失败。</translation>
    </message>
    <message>
        <source>Create file failed.</source>
        <translation>创建文件失败。</translation>
    </message>
    <message>
        <source>Image ID out of limit.</source>
        <translation>图像编号超出范围。</translation>
    </message>
    <message>
        <source>Excel(*.csv)</source>
        <translation>Excel 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Bitmap(*.bmp)</source>
        <translation>位图 (*.bmp)</translation>
    </message>
    <message>
        <source>Complete.</source>
        <translation>完成。</translation>
    </message>
    <message>
        <source>Error: Invalid file.</source>
        <translation>错误：文件无效。</translation>
    </message>
    <message>
        <source>Error: Communication timeout.</source>
        <translation>错误：通信超时。</translation>
    </message>
    <message>
        <source>Error: Access Denied.</source>
        <translation>错误：访问被拒绝。</translation>
    </message>
    <message>
        <source>Error: Device is not connected.</source>
        <translation>错误：设备未连接。</translation>
    </message>
    <message>
        <source>Error: Upload stopped before it was complete.</source>
        <translation>错误：上传在完成前被中止。</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>a FIFO (named pipe)</source>
        <translation>FIFO（命名管道）</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>套接字</translation>
    </message>
    <message>
        <source>a character device</source>
        <translation>字符设备</translation>
    </message>
    <message>
        <source>a block device</source>
        <translation>块设备</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>非普通文件</translation>
    </message>
    <message>
        <source>a member&apos;s name holds a control character.</source>
        <translation>某个成员的名称包含控制字符。</translation>
    </message>
    <message>
        <source>the package&apos;s directory cannot be read.</source>
        <translation>无法读取软件包的目录。</translation>
    </message>
    <message>
        <source>there is no temporary folder to put it in.</source>
        <translation>没有可用的临时文件夹。</translation>
    </message>
    <message>
        <source>Connected.    SN: %1  |  Model: 0x%2  |  Version: %3</source>
        <translation>已连接。    序列号：%1  |  型号：0x%2  |  版本：%3</translation>
    </message>
    <message>
        <source>Receiving... %1%</source>
        <translation>正在接收... %1%</translation>
    </message>
    <message>
        <source>Data too large: the splicer announced %1 bytes, at most %2 can be received.</source>
        <translation>数据过大：熔接机声明了 %1 字节，最多只能接收 %2 字节。</translation>
    </message>
    <message>
        <source>Image data invalid: %1 x %2 pixels do not fit the %3 bytes received.</source>
        <translation>图像数据无效：%1 x %2 像素与收到的 %3 字节不符。</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 byte, too few to hold the image&apos;s width and height.</source>
        <translation>图像数据无效：熔接机只发送了 %1 字节，不足以包含图像的宽度和高度。</translation>
    </message>
    <message>
        <source>Image data invalid: the splicer sent %1 bytes, too few to hold the image&apos;s width and height.</source>
        <translation>图像数据无效：熔接机只发送了 %1 字节，不足以包含图像的宽度和高度。</translation>
    </message>
    <message>
        <source>Error: %1 is too large for the splicer (at most %2 bytes). Nothing was sent.</source>
        <translation>错误：%1 对熔接机来说过大（最多 %2 字节）。未发送任何内容。</translation>
    </message>
    <message>
        <source>Error: %1 could not be read to its end.</source>
        <translation>错误：无法完整读取 %1。</translation>
    </message>
    <message>
        <source>Error: %1 is %2, not a file. Nothing was sent.</source>
        <translation>错误：%1 是%2，不是文件。未发送任何内容。</translation>
    </message>
    <message>
        <source>Error: Cannot use the folder %1: %2</source>
        <translation>错误：无法使用文件夹 %1：%2</translation>
    </message>
    <message>
        <source>%1 appears twice in the package.</source>
        <translation>%1 在软件包中出现了两次。</translation>
    </message>
    <message>
        <source>%1 is a symbolic link.</source>
        <translation>%1 是符号链接。</translation>
    </message>
    <message>
        <source>%1 is a device, pipe or socket.</source>
        <translation>%1 是设备、管道或套接字。</translation>
    </message>
    <message>
        <source>%1 is a folder.</source>
        <translation>%1 是文件夹。</translation>
    </message>
    <message>
        <source>%1 is not at the package&apos;s top level.</source>
        <translation>%1 不在软件包的顶层。</translation>
    </message>
    <message>
        <source>%1 is damaged: its size or crc-32 does not match.</source>
        <translation>%1 已损坏：大小或 CRC-32 不匹配。</translation>
    </message>
    <message>
        <source>%1 could not be written.</source>
        <translation>无法写入 %1。</translation>
    </message>
    <message>
        <source>%1 in it is not a file; remove it.</source>
        <translation>其中的 %1 不是文件，请将其删除。</translation>
    </message>
    <message>
        <source>its path is too long for the member %1.</source>
        <translation>其路径对成员 %1 来说过长。</translation>
    </message>
    <message>
        <source>%1 bears the name of the staging folder&apos;s lock file.</source>
        <translation>%1 与暂存文件夹的锁文件同名。</translation>
    </message>
    <message>
        <source>another package run%1 is using it; waited %2 seconds.</source>
        <translation>另一个软件包任务%1正在使用它；已等待 %2 秒。</translation>
    </message>
    <message>
        <source>its lock file %1 cannot be used: %2</source>
        <translation>其锁文件 %1 无法使用：%2</translation>
    </message>
</context>
<context>
    <name>QFileDialog</name>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabFirmware</name>
    <message>
        <source>Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be dragged here.</source>
        <translation>选择要发送到熔接机的固件映像文件或一个固件包。也可以将文件拖到此处。</translation>
    </message>
    <message>
        <source>Drop area</source>
        <translation>拖放区域</translation>
    </message>
    <message>
        <source>Upload progress</source>
        <translation>上传进度</translation>
    </message>
    <message>
        <source>No upload has run yet.</source>
        <translation>尚未进行任何上传。</translation>
    </message>
    <message>
        <source>Package: %1% sent</source>
        <translation>软件包：已发送 %1%</translation>
    </message>
    <message>
        <source>%1: %2% sent</source>
        <translation>%1：已发送 %2%</translation>
    </message>
    <message>
        <source>Or drag file(s) here.</source>
        <translation>或将文件拖到此处。</translation>
    </message>
    <message>
        <source>Select File(s) ...</source>
        <translation>选择文件 ...</translation>
    </message>
    <message>
        <source>A firmware upload is in progress. Please wait until it has ended before closing.</source>
        <translation>正在上传固件。请等待上传结束后再关闭。</translation>
    </message>
</context>
<context>
    <name>tessaly::CDialogTabHistory</name>
    <message>
        <source>Receive</source>
        <translation>接收</translation>
    </message>
    <message>
        <source>Image ID:</source>
        <translation>图像编号：</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>获取</translation>
    </message>
    <message>
        <source>Image Get</source>
        <translation>获取图像</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Downloads the splicer&apos;s splice history and saves it as a CSV file.</source>
        <translation>下载熔接机的熔接记录并保存为 CSV 文件。</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>下载进度</translation>
    </message>
    <message>
        <source>No download has run yet.</source>
        <translation>尚未进行任何下载。</translation>
    </message>
    <message>
        <source>Image ID</source>
        <translation>图像编号</translation>
    </message>
    <message>
        <source>The number of the splice image to fetch, 1 to 500; Enter fetches it.</source>
        <translation>要获取的熔接图像编号，1 到 500；按 Enter 获取。</translation>
    </message>
    <message>
        <source>Fetches the splice image of this number and saves it as a BMP file.</source>
        <translation>获取此编号的熔接图像并保存为 BMP 文件。</translation>
    </message>
    <message>
        <source>Model code</source>
        <translation>型号代码</translation>
    </message>
    <message>
        <source>The splicer&apos;s hardware model, written by &quot;Set&quot;.</source>
        <translation>熔接机的硬件型号，由“设置”写入。</translation>
    </message>
    <message>
        <source>Writes the chosen model code to the splicer.</source>
        <translation>将所选型号代码写入熔接机。</translation>
    </message>
</context>
<context>
    <name>tessaly::CFileDialogChooser</name>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CStatusBar</name>
    <message>
        <source>Connection</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTabControl</name>
    <message>
        <source>Pages</source>
        <translation>页面</translation>
    </message>
</context>
<context>
    <name>tessaly::app::CTessalyDlg</name>
    <message>
        <source>Firmware</source>
        <translation>固件</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
</context>
</TS>
