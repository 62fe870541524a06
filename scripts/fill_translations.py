#!/usr/bin/env python3
"""Fills the program's catalogues after lupdate: English for every Chinese source text in
resources/translations/Orvix_en.ts, Chinese for the few English source texts in
Orvix_zh_CN.ts. The tables below win over what a catalogue holds; a text they do not know keeps
its translation. Run after
  lupdate -no-obsolete -locations none src -ts resources/translations/Orvix_en.ts resources/translations/Orvix_zh_CN.ts
and then check that it reports no missing text."""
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
    ("OrvixLoginDlg", "是否删除当前雷达型号？"): "Delete the current lidar model?",
    ("OrvixLoginDlg", "端口"): "Port",
    ("OrvixLoginDlg", "自定义"): "custom",
    ("OrvixLoginDlg", "获取设备信息失败"): "Get device information failed",
    ("OrvixLoginDlg", "雷达型号"): "LidarModel",
    ("OrvixLoginDlg", "默认雷达型号不能删除"): "Default lidar model cannot be deleted",
    ("AddUserDlg", "严重错误"): "Error",
    ("AddUserDlg", "抱歉，雷达型号添加失败。\n错误原因："): "Sorry, the lidar model failed to add the cause of the error:",
    ("AddUserDlg", "提示"): "Information",
    ("AddUserDlg", "添加成功"): "Added successfully",
    ("QObject", "严重错误"): "Error",
    ("UserManualDialog", "以后不在弹出"): "Not Popping up, Later",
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
    "该功能尚不可用。": "This function is not available yet.",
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
    "自动重新连接雷达失败(请检查雷达连接）， 重新尝试中...": "Automatic reconnection of lidar failed (please check the lidar connection), trying again...",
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
}

ZH = {
    "TailFilter": "拖尾滤波",
    "NoiseFilter": "噪声",
    "SunGlassFilter": "玻璃阳光",
    "JitterFilter": "抖动",
}

# Source texts a catalogue must leave untranslated: a filter's name is its settings key, and the
# status-code filter keeps its English name in both languages.
UNTRANSLATED_ZH = {"PingPangFilter"}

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


def fill(path, lookup, untranslated=frozenset()):
    tree = ET.parse(path)
    missing = []
    for context in tree.getroot().findall("context"):
        name = context.find("name").text
        for message in context.findall("message"):
            source = full_text(message.find("source"))
            translation = message.find("translation")
            if source in untranslated:
                set_text(translation, "")
                translation.set("type", "unfinished")
                continue
            # The tables are the reference: their text replaces what the catalogue held, and a
            # text they do not know keeps a translation made by hand.
            text = lookup(name, source)
            if text is None:
                if translation.get("type") != "unfinished" and full_text(translation):
                    continue
                if lookup is english and CJK.search(source):
                    missing.append((name, source))
                continue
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


missing = fill(ROOT / "resources/translations/Orvix_en.ts", english)
fill(ROOT / "resources/translations/Orvix_zh_CN.ts", chinese, UNTRANSLATED_ZH)
for context, source in missing:
    print(f"missing English: {context}: {source!r}")
sys.exit(1 if missing else 0)
