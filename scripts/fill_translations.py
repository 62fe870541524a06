#!/usr/bin/env python3
"""Fills the program's catalogues after lupdate: English for every Chinese source text in
resources/translations/Orvix_en.ts, Chinese for the English source texts in Orvix_zh_CN.ts. The
tables below win over what a catalogue holds; a text they do not know keeps its translation. A
source text that already reads right in a catalogue's language (an English one in English, a
Chinese one in Chinese, or one listed in SAME_IN_ZH) is its own translation, so that no entry of
either catalogue is left unfinished. Run after
  lupdate -no-obsolete -locations none src -ts resources/translations/Orvix_en.ts resources/translations/Orvix_zh_CN.ts
and then check that it reports no missing text (it exits 1 when it does)."""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# Context-specific texts first, then texts that read the same in every context.
EN_BY_CONTEXT = {
    ("OrvixLoginDlg", "严重错误"): "Error",
    ("OrvixLoginDlg", "初始化雷达"): "initialize the lidar",
    ("OrvixLoginDlg", "初始化雷达失败: %1(%2)！！"): "Failed to initialize lidar : %1(%2) ! !",
    ("OrvixLoginDlg", "删除型号"): "delete model",
    ("OrvixLoginDlg", "打开串口失败"): "Failed to open serial port",
    ("OrvixLoginDlg", "抱歉，雷达型号删除失败。\n错误原因："): "Sorry, the lidar model failed to delete the cause of the error:",
    ("OrvixLoginDlg", "无当前雷达型号!"): "No current lidar model !",
    ("OrvixLoginDlg", "是否删除雷达型号“%1”？"): "Delete the lidar model \"%1\"?",
    ("OrvixLoginDlg", "端口"): "Port",
    ("OrvixLoginDlg", "自定义"): "custom",
    ("OrvixLoginDlg", "获取设备信息失败"): "Get device information failed",
    ("OrvixLoginDlg", "雷达型号"): "LidarModel",
    ("OrvixLoginDlg", "雷达内部错误"): "Lidar internal error",
    ("OrvixLoginDlg", "请重启雷达"): "please reboot the lidar",
    ("OrvixLoginDlg", "默认雷达型号不能删除"): "Default lidar model cannot be deleted",
    ("AddUserDlg", "严重错误"): "Error",
    ("AddUserDlg", "抱歉，雷达型号添加失败。\n错误原因："): "Sorry, the lidar model failed to add the cause of the error:",
    ("AddUserDlg", "提示"): "Information",
    ("AddUserDlg", "添加成功"): "Added successfully",
    ("AddUserDlg", "添加雷达型号"): "Add a lidar model",
    ("ShowUserDlg", "雷达型号配置"): "Lidar model settings",
    # the network parameter dialog: its captions name the fields of its messages too
    ("PLX_Para_Setting", "软件版本"): "Firmware",
    ("PLX_Para_Setting", "硬件版本"): "Hardware",
    ("PLX_Para_Setting", "型号"): "Model",
    ("PLX_Para_Setting", "主机IP"): "Host IP",
    ("PLX_Para_Setting", "雷达IP"): "Lidar IP",
    ("PLX_Para_Setting", "雷达端口"): "Lidar port",
    ("PLX_Para_Setting", "序列号"): "Serial No.",
    ("PLX_Para_Setting", "设置"): "Set",
    ("PLX_Para_Setting", "获取"): "Get",
    ("PLX_Para_Setting", "复位"): "Reset",
    ("QObject", "严重错误"): "Error",
    ("UserManualDialog", "以后不在弹出"): "Not Popping up, Later",
    # themes and the screenshot tool
    ("QtStyleSheetApi", "黑色"): "Black",
    ("QtStyleSheetApi", "蓝黑色"): "BlueBlack",
    ("QtStyleSheetApi", "视频黑色"): "VideoBlack",
    ("QtStyleSheetApi", "蓝色"): "Blue",
    ("QtStyleSheetApi", "深黑色"): "DeepBlack",
    ("QtStyleSheetApi", "深蓝色"): "DeepBlue",
    ("QtStyleSheetApi", "深灰色"): "DeepGray",
    ("QtStyleSheetApi", "扁平黑色"): "FlatBlack",
    ("QtStyleSheetApi", "扁平蓝色"): "FlatBlue",
    ("QtStyleSheetApi", "扁平白色"): "FlatWhite",
    ("QtStyleSheetApi", "灰色"): "Gray",
    ("QtStyleSheetApi", "浅黑色"): "LightBlack",
    ("QtStyleSheetApi", "浅蓝色"): "LightBlue",
    ("QtStyleSheetApi", "浅灰色"): "LightGray",
    ("QtStyleSheetApi", "PS黑色"): "PSBlack",
    ("QtStyleSheetApi", "紫色"): "Purple",
    ("QtStyleSheetApi", "银色"): "Silver",
    ("ScreenWidget", "保存当前截图"): "Save the current capture",
    ("ScreenWidget", "保存全屏截图"): "Save the full-screen capture",
    ("ScreenWidget", "截图另存为"): "Save the capture as",
    ("ScreenWidget", "全屏另存为"): "Save the full screen as",
    ("ScreenWidget", "退出截图"): "Leave the capture",
    ("ScreenWidget", "保存图片"): "Save picture",
    ("ScreenWidget", "截图范围：( %1 x %2 ) - ( %3 x %4 )  图片大小：( %5 x %6 )"):
        "Capture range: ( %1 x %2 ) - ( %3 x %4 )  Picture size: ( %5 x %6 )",
    ("ScreenWidget", "截图"): "Capture",
    ("ScreenWidget", "请先用鼠标左键框选截图区域。"): "Select an area with the left mouse button first.",
    ("ScreenWidget", "无法保存截图：%1"): "Cannot save the capture: %1",
    ("ScreenWidget", "无法截取屏幕：当前桌面会话不允许程序读取屏幕（如 Wayland 会话）。"):
        "Cannot capture the screen: this desktop session does not let programs read the screen (as a Wayland session does).",
    # results browser: its grid header reads differently from the window title's word
    ("DataBaseForm", "序列号"): "serialNumber",
    # main window menus and the information dialog
    ("OrvixMainWindow", "关于软件"): "About the software",
    ("OrvixMoreInformation", "关于软件"): "About Software",
}

EN = {
    "取消": "Cancel",
    "确定": "OK",
    "自定义": "custom",
    "重启生效": "Restart to Effective",
    "软件语言包已更改，重启软件生效！": "The language packet has been changed, please restart the application to effective!",
    "无雷达端口！": "No lidar port!",
    "使用手册": "User Manual",
    "语言": "Language",
    "选项": "Options",
    "皮肤": "Skins",
    "软件风格": "StyleSheet",
    "Qt默认样式": "QtDefault",
    "重启软件生效": "Restart Application to Effective",
    "软件样式已更改，重启软件后即可使用默认样式": "The application style sheet has been changed, please restart the application to effective",
    # model editor and model view
    "雷达名：": "LidarName :",
    "波特率：": "Baud Rate:",
    "主机地址": "Host address",
    "采样频率：": "SampleRate :",
    "通讯通道：": "Channel :",
    "单通道": "Single",
    "双通道": "Dual",
    "返回码：": "Code :",
    "信号质量：": "Intensity :",
    "雷达类型：": "LidarType :",
    "扫图": "Scanning",
    "单点": "Single point",
    "零位方向：": "azimuthOrigin :",
    "右": "Right",
    "顶部": "Top",
    "左": "Left",
    "底部": "Bottom",
    "雷达DTR :": "LidarDTR :",
    "无二级解析:": "noSecondLevel:",
    "请输入雷达名": "Please enter the lidar name",
    "请选择波特率": "Please select baudrate",
    "雷达名已经存在，请重新输入": "Lidar name already exists, Please re-enter",
    # lidar front class
    "空指针!!!": "Null pointer!!!",
    "连接串口失败!!!": "Failed to connect the serial port!!!",
    "雷达在扫描模式,不能保存零位!!!": "The lidar is scanning, the zero angle cannot be saved!!!",
    "不支持零位修正!!!": "Zero angle correction is not supported!!!",
    "进入调试模式失败!!!": "Failed to enter the debug mode!!!",
    "写入零位角度失败!!!": "Failed to write the zero angle!!!",
    "进入文本模式失败!!!": "Failed to enter the text mode!!!",
    "实际值[%1]同写入值[%2]不匹配(%3)!!!": "The read value [%1] does not match the written value [%2] (%3)!!!",
    # charts
    "保存成图像": "Save as image",
    "无法保存图像：%1": "Cannot save the image: %1",
    "保存到图像": "Save to image",
    "清除": "Clear",
    "关闭": "Close",
    "时间": "Time",
    "距离": "Range",
    "最小: %1 最大: %2 均值: %3": "Min: %1 Max: %2 Mean: %3",
    "角度": "Angle",
    "航向角度: %1": "Heading: %1",
    "光强图": "Intensity chart",
    "距离图": "Range chart",
    "航向图": "Heading chart",
    "点数": "Points",
    "光强": "Intensity",
    # model file
    "文件不是有效的 JSON（第 %1 字节：%2），未作改动": "the file is no valid JSON (byte %1: %2); it was left unchanged",
    "文件的顶层不是 JSON 数组，未作改动": "the file's top level is no JSON array; it was left unchanged",
    # main window
    "打开雷达/关闭雷达": "Open lidar / close lidar",
    "调整扫描频率": "Adjust the scan frequency",
    "后退": "Previous frame",
    "播放": "Play",
    "前进": "Next frame",
    "录制": "Record",
    "逆时针旋转": "Rotate anticlockwise",
    "顺时针旋转": "Rotate clockwise",
    "保存": "Save",
    "RV7角度参数": "RV7 angle parameters",
    "RV7模式": "RV7 mode",
    "点击设置RV7模式": "Click to set the RV7 mode",
    "断开连接": "Disconnect",
    "断开串口连接": "Close the serial connection",
    "设置帧序号": "Set the frame number",
    "正在连接雷达......": "Connecting to lidar......",
    "正在连接雷达 ......": "Connecting to lidar ......",
    "打开串口失败！！！\n": "Failed to open the serial port!!!\n",
    "启动雷达失败！！！\n": "Failed to start the lidar!!!\n",
    "连接": "Connect",
    "断开": "Disconnect",
    "待机": "Standby",
    "工作": "Working",
    "新消息": "New message",
    "     [待机] 型号: %1": "     [Standby] Model: %1",
    "     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5":
        "     [Standby] Model: %1    Firmware: %2.%3   Hardware: %4   Serial number: %5",
    "     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4": "     [Standby] Model: %1    Firmware: %2.%3   Hardware: %4",
    "端口检测": "Port check",
    "序列号": "Serial number",
    "连接雷达失败！！": "Failed to connect the lidar!!",
    "雷达无法达到%1Hz, 当前%2Hz": "The lidar cannot reach %1Hz, now %2Hz",
    "离线": "Offline",
    "雷达客户端": "Lidar client",
    "滤波": "Filters",
    # main window menus, context menu and window actions
    "文件": "File",
    "退出": "Exit",
    "导出到Excel": "Export to Excel",
    "工具": "Tools",
    "记录与回放": "Record and playback",
    "均值与标准差": "Mean and standard deviation",
    "显示": "Show",
    "保存到数据库": "Save to database",
    "零位调整": "Zero adjustment",
    "启动调试": "Start debugging",
    "精度检测": "Accuracy test",
    "自动启停测试": "Automatic start and stop test",
    "保存bias": "Save bias",
    "RV7角度参数设置": "RV7 angle parameter setting",
    "数据": "Data",
    "数据库显示": "Database view",
    "数据图": "Data graph",
    "激光里程计": "Laser odometry",
    "光强直方图": "Intensity histogram",
    "链接": "Links",
    "官方网站": "Official website",
    "官方SDK": "Official SDK",
    "官方文档": "Official documents",
    "下载官方USB驱动": "Download the official USB driver",
    "帮助": "Help",
    "关于配置": "About the configuration",
    "获取SDK源码": "Get the SDK source",
    "检查更新": "Check for updates",
    "更多信息": "More information",
    "关于插件...": "About plug-ins...",
    "锁住鼠标追踪": "Lock mouse tracking",
    "解锁鼠标追踪": "Unlock mouse tracking",
    "分屏显示": "Split view",
    "单屏显示": "Single view",
    "更换背景颜色": "Change background colour",
    "关于": "About",
    "截图": "Screenshot",
    # information dialog
    "第三方开源": "3rd",
    "发布历史": "History",
    "开发人员": "Developer",
    "v0.1.2 2020年04月04日": "v0.1.2 2020.04.04",
    "增加距离测距图和数据库": "Add Data Graph and Database",
    "v0.0.3 2020年01月03日": "v0.0.3 2020.01.03",
    "增加滤波和标准差": "Add Filter",
    "v0.0.2 2019年12月31日": "v0.0.2 2019.12.31",
    "增加播放与录制": "Add Play and Record",
    "v0.0.1 2019年12月30日": "v0.0.1 2019.12.30",
    "全新发布": "New Release",
    "Scanvale 开发组  dev@marivo.example": "Scanvale developers  dev@marivo.example",
    # recording and playback
    "暂停": "Pause",
    "停止": "Stop",
    "没有启动雷达": "The lidar is not started",
    "录制文件": "Record File",
    "Bag (*.kvbag)": "Bag (*.kvbag)",
    "打开文件": "Open File",
    "打开录制文件失败！！": "Failed to open the record file!!",
    "写入录制文件失败，录制已停止：%1": "Writing the record file failed, recording stopped: %1",
    "当前雷达正在工作": "The lidar is working",
    "播放文件": "Play File",
    "播放文件(%1)存在，是否换播放文件?": "The play file (%1) exists, change the play file?",
    "打开播放文件": "Open Play File",
    "Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;调试文件(*.txt)":
        "Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;Debug file(*.txt)",
    "打开播放文件失败！！": "Failed to open the play file!!",
    "打开数据包错误": "Error opening the bag",
    "ROS数据包": "ROS bag",
    "无激光数据！！": "No laser data!!",
    "可用话题列表": "Available topics",
    "播放话题:": "Topic to play:",
    "%1/%2": "%1/%2",
    "帧数": "Frame",
    "跳转到帧数:": "Jump to frame:",
    "文件(%1)中没有可播放的扫描！！": "The file (%1) holds no scans to play!!",
    # the play-file readers: where and why a file stopped, and why
    "播放文件在%1停止读取：%2": "Reading the play file stopped at %1: %2",
    "读取播放文件时出错：%1": "Error reading the play file: %1",
    # a text with %n has one form per plural form of English: one, then more (or none)
    "此前的 %n 帧扫描已载入。": ("The one scan before it has been loaded.", "The %n scans before it have been loaded."),
    "第 %1 字节处": "byte %1",
    "第 %1 字节处的数据块内第 %2 字节处": "byte %2 inside the chunk at byte %1",
    "第 %1 帧（第 %2 字节处）": "frame %1 (byte %2)",
    "帧长度不合理（记录 %1 字节，压缩数据 %2 字节）": "implausible frame sizes (record %1 bytes, compressed data %2 bytes)",
    "帧的压缩数据长度为 0": "the frame's compressed data has length 0",
    "文件在帧内结束（文件不完整）": "the file ends inside the frame (the file is cut short)",
    "读取出错：%1": "read error: %1",
    "压缩数据无法解压（zlib 错误码 %1）": "the compressed data does not inflate (zlib code %1)",
    "扫描记录无法解析": "the scan record cannot be decoded",
    "“%1”不是 FLASER 记录": "\"%1\" is not a FLASER record",
    "FLASER 记录的点数无法读取": "the point count of a FLASER record cannot be read",
    "FLASER 记录的 %1 个点超过了一帧扫描最多的 %2 个点":
        "the FLASER record's %1 points are more than the %2 a scan can hold",
    "数值无法读取": "a number cannot be read",
    "文件在记录内结束（文件不完整）": "the file ends inside a record (the file is cut short)",
    "读取出错": "read error",
    "记录超出了文件末尾（文件不完整）": "the record runs past the end of the file (the file is cut short)",
    "记录超出了所在数据块的末尾": "the record runs past the end of its chunk",
    "记录头无法解析": "the record header cannot be read",
    "数据块无法解压到其标明的大小": "the chunk does not decompress to the size it gives",
    "未知的压缩方式“%1”": "unknown compression \"%1\"",
    "消息所属的连接未知": "the message belongs to no known connection",
    "数据块解压后的总量远超文件及其载入的扫描所能解释的大小":
        "the chunks unpack to far more than the file and the scans loaded from it account for",
    "话题 %1 的 %n 条激光扫描消息超过了一帧扫描最多的 %2 个点，未载入（第一条在%3，有 %4 个点）。": (
        "One laser scan message of the topic %1 holds more than the %2 points a scan can hold and was not "
        "loaded (at %3, with %4 points).",
        "%n laser scan messages of the topic %1 hold more than the %2 points a scan can hold and were not "
        "loaded (the first at %3, with %4 points)."),
    "播放列表所需的内存将超过 %1 MB": "the play list would need more than %1 MB",
    "读取记录文件出错": "Error reading the recording",
    "读取 CLF 文件出错": "Error reading the CLF file",
    "读取调试文件出错": "Error reading the debug file",
    "无法打开文件：%1": "Cannot open the file: %1",
    "不是 ROS 数据包（需要 2.0 版格式）": "Not a ROS bag (format 2.0 is needed)",
    "数据包未打开": "The bag is not open",
    "激光扫描消息无法解码": "the laser scan message cannot be decoded",
    # views
    "序号:%4 角度:%1 | 距离:%2(%3)": "No.:%4 Angle:%1 | Range:%2(%3)",
    "均值: 00.000 | 00.000": "Mean: 00.000 | 00.000",
    "均值: %1 | %2": "Mean: %1 | %2",
    "标准差: 00000.000": "Std dev: 00000.000",
    "标准差: %1": "Std dev: %1",
    "最小最大值: 00000.000 | 00000.000": "Min max: 00000.000 | 00000.000",
    "最小最大值: %1 | %2": "Min max: %1 | %2",
    # start-up
    "无法创建数据库\n原因：%1": "Cannot create the database\nReason: %1",
    # device texts
    "Sensor异常": "Sensor fault",
    "Encode异常": "Encoder fault",
    "Ref电压异常": "Ref voltage fault",
    "PD电压异常": "PD voltage fault",
    "LD电压异常": "LD voltage fault",
    "数据异常": "Data fault",
    "通讯异常": "Communication fault",
    "Sensor异常\r\n": "Sensor fault\r\n",
    "Encode异常\r\n": "Encoder fault\r\n",
    "Ref电压异常\r\n": "Ref voltage fault\r\n",
    "PD电压异常\r\n": "PD voltage fault\r\n",
    "LD电压异常\r\n": "LD voltage fault\r\n",
    "数据异常\r\n": "Data fault\r\n",
    "通讯异常\r\n": "Communication fault\r\n",
    "     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5":
        "     [Working] Model: %1    Firmware: %2.%3   Hardware: %4   Serial number: %5",
    "     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4": "     [Working] Model: %1    Firmware: %2.%3   Hardware: %4",
    "自动重新连接雷达失败(请检查雷达连接）， 放弃重新连接": "Automatic reconnection of lidar failed (please check the lidar connection), giving up",
    "自动连接成功.": " Auto connect succeeded ",
    "正在重新连接雷达......": " Reconnecting lidar......",
    "无雷达端口, 请接入雷达......": " No radar port, please connect to the lidar......",
    "获取零位偏移角失败, 重新尝试....": "Get zero offset angle failed and try again ......",
    "获取零位偏移角度出错，重新获取中．．．": "Get zero offset angle error and try again ......",
    "获取雷达信息出错，请接入雷达，重新获取中．．．": "Get lidar device info  error  please connect to the lidar. and try again ......",
    "雷达卡住，尝试修复中": "The lidar is stuck, trying to recover",
    "发射或者接收异常中....": "Sending or Receiving Unit Exception...",
    "正常...": "Normal...",
    "数据丢失": "Data Lost",
    "包头错误": "Package Header Error",
    "包类型出错": "Package Type Error",
    "第一个采样角出错": "First Sample Angle Error",
    "最新采样角出错": "Last Sample Angle Error",
    "校验和错误": "CheckSum Error",
    "雷达卡住": "Lidar Block",
    "发射或者接收异常....": "Sending or Receiving Unit Exception...",
    "串口掉线....": "Serial Offline...",
    "雷达掉线....": "Lidar Offline...",
    "数据包丢失....": "Data Packet Loss...",
    "零位包丢失....": "Zero Packet Loss...",
    "软件版本": "Software version",
    "编译时间": "Build time",
    "星期一": "Monday",
    "星期二": "Tuesday",
    "星期三": "Wednesday",
    "星期四": "Thursday",
    "星期五": "Friday",
    "星期六": "Saturday",
    "星期天": "Sunday",
    # results tables, results browser and Excel exports
    "均值与标准差": "Mean And STD",
    "保存到数据库": "Save As DataBase",
    "显示": "View",
    "数据库表名": "DataBase Table Name",
    "表名:": "Table Name:",
    "数据未写入表 %1": "Rows not written to %1",
    "数据库文件已丢失": "Database file lost",
    "数据库文件已移到 %1": "Database file moved to %1",
    "数据继续写入新的 %1": "Rows now go to a new %1",
    "未能新建 %1，数据暂不保存：%2": "A new %1 cannot be made; rows are not saved for now: %2",
    "它最后的数据未能并入（%1），保存在它旁边的 %2": "Its last rows could not be copied into it (%1); they are kept beside it in %2",
    "%1 已存在。\n您想要替换它吗？": "%1 already exists.\nDo you want to replace it?",
    "数据重新写入表 %1": "Rows written to %1 again",
    "%n 行数据未能写入": ("One row was not written", "%n rows were not written"),
    "表 %1 未能创建，数据暂不保存：\n%2": "Table %1 could not be made; rows are not saved for now:\n%2",
    "表名 %1 不能使用：\n%2": "The table name %1 cannot be used:\n%2",
    "记录数据": "Record Data",
    "查询日期：": "Query Data :",
    "至": "To",
    "按雷达名查询：": "Search by lidar name :",
    "请输入雷达名...": "Lidar name...",
    "按序列号查询:": "Search by serial number :",
    "请输入序列号...": "Serial number...",
    "表：": "Table :",
    "查询如下": "Result",
    "输出图": "Export To Graph",
    "导出为Excle": "Export To Excel",
    "删除": "Delete",
    "雷达名": "LidarName",
    "删除行": "Delete Row",
    "是否删除当前行？": " Delete current row or not ?",
    "删除表": "Delete Table",
    "是否删除当前表？": " Delete current table or not ?",
    "文件": "File",
    "导出到Excel": "Export To Excel",
    "保存数据": "Save As Data",
    "导出": "Export",
    "信号强度": "Intensity",
    "完成": "Finished",
    "失败": "Failure",
    "文件已经导出，是否现在打开？": "The File has been exported, is it open now?",
    "文件导出失败!!!": "File export Failed!!!",
    "一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。":
        "A worksheet holds at most %1 data rows; the other %2 rows were not exported.",
    # database worker
    "正在同步数据(%1)到服务器, 请稍等.....": "Synchronising %1 records with the server, please wait.....",
    # accuracy test, zero angle and update check
    "精度距离": "Accuracy distance",
    "距离(mm):": "Distance(mm):",
    "正在等待雷达放入工装......": "Waiting for the lidar to be put into the fixture......",
    "正在检测中...": "Checking...",
    "正在检测精度中......": "Checking the accuracy......",
    "合格(%1)": "PASS(%1)",
    "不合格(%1)": "FAIL(%1)",
    "零位校准角度": "Zero calibration angle",
    "角度(°):": "Angle(°):",
    "当前矫正角度为零， 无需矫正": "The correction angle is zero, nothing to correct",
    "正在保存零位偏移(%1°)中...": "Saving the zero offset (%1°)...",
    "初始化失败": "Initialization failed",
    "保存零位成功...": "The zero angle was saved...",
    "检查更新": "Check for updates",
    "当前版本": "Current Version",
    "更新版本": "New Version",
    "（未检测）": "(Unchecked)",
    "检查更新进度": "Check for Update Progress",
    "软件已是最新版本，无需更新": "There is no new verson to update",
    "新版本信息": "New Features",
    "下载列表": "Download List",
    "自动检测更新": "Auto Check for Update",
    "发布网站": "VisitReleaseWebsite",
    "源码": "Source",
    "下载": "Download",
    "无法获取更新信息或者无可用发布版本": "Can not get the update information",
    "服务器重定向到不安全的地址：%1": "The server redirected to an insecure address: %1",
    "更新地址无效：%1": "Invalid update address: %1",
    "更新信息过大（超过 %1 KB）": "The update information is too large (over %1 KB)",
    "检查更新超时，服务器无应答": "The update check timed out: the server did not answer",
    # device actions: RV7 module modes, bias entry and the network lidar's parameters
    "获取雷达模式[0b%1]失败": "Reading the lidar mode [0b%1] failed",
    "设置雷达模式[0b%1]失败": "Setting the lidar mode [0b%1] failed",
    "设置雷达[0x%1]模式[%2]失败": "Setting mode [%2] of lidar [0x%1] failed",
    "该功能未实现": "This function is not implemented",
    "读取雷达网络参数失败[%1]": "Reading the lidar's network parameters failed [%1]",
    "写入雷达网络参数失败[%1]": "Writing the lidar's network parameters failed [%1]",
    "复位雷达配置失败[%1]": "Resetting the lidar's configuration failed [%1]",
    "写入后读回雷达网络参数失败[%1]": "Reading the lidar's network parameters back after writing them failed [%1]",
    "复位后读回雷达网络参数失败[%1]": "Reading the lidar's network parameters back after the reset failed [%1]",
    "雷达没有采用写入的参数:\n%1": "The lidar did not take the parameters written:\n%1",
    "%1 写入: %2": "%1 written: %2",
    "%1 读回: %2": "%1 read back: %2",
    "序列号格式错误: %1": "The serial number is not valid: %1",
    "IP地址格式错误: %1, %2": "The IP addresses are not valid: %1, %2",
    "端口%1不在1到65535之间": "Port %1 is not between 1 and 65535",
    "RV7模式设置": "RV7 mode setting",
    "启用模组1延边模式": "Enable the edge mode of module 1",
    "启用模组2延边模式": "Enable the edge mode of module 2",
    "启用模组3延边模式": "Enable the edge mode of module 3",
    "RV7参数": "RV7 parameters",
    "提示": "Notice",
    "角度:%1 | 距离:%2(%3)": "Angle:%1 | Range:%2(%3)",
    "%1号模组 地址：0x%2": "Module %1 address: 0x%2",
    "RV7信息 左相机[%1, %1] 右相机[%1, %1] 距离[%2] 距离[%2] bias[%3] biasAvg[%3] ":
        "RV7 info left camera[%1, %1] right camera[%1, %1] range[%2] range[%2] bias[%3] biasAvg[%3] ",
    "正常模式": "Normal mode",
    "点击可设置为正常模式": "Click to set the normal mode",
    "避障模式": "Obstacle avoidance mode",
    "点击可设置为避障模式": "Click to set the obstacle avoidance mode",
    "数据库异常": "Database error",
}

ZH = {
    "TailFilter": "拖尾滤波",
    "NoiseFilter": "噪声",
    "SunGlassFilter": "玻璃阳光",
    "JitterFilter": "抖动",
    # the range chart's legend and the charts' image files
    "range": "距离",
    "mean": "均值",
    "angle": "角度",
    "PNG image (*.png)": "PNG 图像 (*.png)",
    # the tool bar's actions, named in its overflow menu
    "Connect": "连接",
    "connect": "连接",
    "disconnect": "断开",
    "AdjScanFreq": "调整扫描频率",
    "PreFrame": "上一帧",
    "Play": "播放",
    "NextFrame": "下一帧",
    "Record": "录制",
    # the table creation's progress box
    "Creating database...": "正在创建数据库...",
    "Manager": "数据库",
    # the network parameter dialog's refusals
    "Error": "错误",
    "local ip address or remote ip address is not correct format": "主机IP或雷达IP的格式不正确",
    "serial number's format  is wrong": "序列号格式错误",
    "remote port must be a number from 1 to 65535": "雷达端口必须是1到65535之间的数字",
}

# English source texts that read the same in Chinese: figures, names of types, models and keys,
# formats, and the titles of windows whose title bar the program hides. The status-code filter
# keeps its English name in both languages, since a filter's name is its settings key.
SAME_IN_ZH = {
    "PingPangFilter", "Dialog", "Form", "MainWindow", "toolBar",
    "115200", "128000", "153600", "230400", "512000", "192.168.1.100:8080",
    "True", "False", "-1", "6", "8", "10", "16", "TOF", "Triangle", "NQ_TOF", "PLX_TOF", "RV7", "V1", "V2",
    "WR43_TEMP", "Ctrl+A", "Ctrl+M", "ctrl+alt+a", "ROS Driver",
    "%1K", "%1Hz", "%1(%2)Hz", "%1(%2)K", "%1%2%3%4", "[%1]", "%1/%2", "Bag (*.kvbag)",
}

CJK = re.compile(r"[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")


def full_text(element):
    """The element's text with lupdate's <byte value="xd"/> children (carriage returns) put back."""
    text = element.text or ""
    for child in element:
        if child.tag == "byte":
            text += chr(int(child.get("value").lstrip("x"), 16))
        text += child.tail or ""
    return text


def set_text(element, text):
    """Writes text as lupdate does: carriage returns as <byte value="xd"/>, which XML cannot keep."""
    for child in list(element):
        element.remove(child)
    parts = text.split("\r")
    element.text = parts[0]
    for part in parts[1:]:
        byte = ET.SubElement(element, "byte", value="xd")
        byte.tail = part


def fill(path, lookup, reads_right):
    tree = ET.parse(path)
    missing = []
    for context in tree.getroot().findall("context"):
        name = context.find("name").text
        for message in context.findall("message"):
            source = full_text(message.find("source"))
            translation = message.find("translation")
            # A text with %n holds one form per plural form of the catalogue's language.
            forms = translation.findall("numerusform")
            # The tables are the reference: their text replaces what the catalogue held, and a
            # text they do not know keeps a translation made by hand.
            text = lookup(name, source)
            if text is None:
                done = all(full_text(form) for form in forms) if forms else full_text(translation)
                if translation.get("type") != "unfinished" and done:
                    continue
                if not reads_right(source):
                    missing.append((name, source))
                    continue
                text = source
            if forms:
                texts = text if isinstance(text, tuple) else (text,) * len(forms)
                if len(texts) != len(forms):
                    missing.append((name, source + f" ({len(forms)} plural forms wanted)"))
                    continue
                for form, form_text in zip(forms, texts):
                    set_text(form, form_text)
            elif isinstance(text, tuple):
                missing.append((name, source + " (plural forms given for a text without %n)"))
                continue
            else:
                set_text(translation, text)
            translation.attrib.pop("type", None)
    tree.write(path, encoding="utf-8", xml_declaration=True)
    with open(path, "r+", encoding="utf-8") as f:  # keep lupdate's doctype line
        body = f.read()
        body = body.replace("<?xml version='1.0' encoding='utf-8'?>", '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>', 1)
        f.seek(0)
        f.write(body)
        f.truncate()
    return missing


def english(context, source):
    return EN_BY_CONTEXT.get((context, source), EN.get(source))


def chinese(context, source):
    return ZH.get(source)


missing_en = fill(ROOT / "resources/translations/Orvix_en.ts", english, lambda source: not CJK.search(source))
missing_zh = fill(ROOT / "resources/translations/Orvix_zh_CN.ts", chinese,
                  lambda source: bool(CJK.search(source)) or source in SAME_IN_ZH)
for context, source in missing_en:
    print(f"missing English: {context}: {source!r}")
for context, source in missing_zh:
    print(f"missing Chinese: {context}: {source!r}")
sys.exit(1 if missing_en or missing_zh else 0)
