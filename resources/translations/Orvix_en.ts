<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AddUserDlg</name>
    <message>
        <source>雷达名：</source>
        <translation>LidarName :</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud Rate:</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>128000</source>
        <translation>128000</translation>
    </message>
    <message>
        <source>153600</source>
        <translation>153600</translation>
    </message>
    <message>
        <source>230400</source>
        <translation>230400</translation>
    </message>
    <message>
        <source>512000</source>
        <translation>512000</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>custom</translation>
    </message>
    <message>
        <source>主机地址</source>
        <translation>Host address</translation>
    </message>
    <message>
        <source>192.168.1.100:8080</source>
        <translation>192.168.1.100:8080</translation>
    </message>
    <message>
        <source>采样频率：</source>
        <translation>SampleRate :</translation>
    </message>
    <message>
        <source>通讯通道：</source>
        <translation>Channel :</translation>
    </message>
    <message>
        <source>单通道</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>双通道</source>
        <translation>Dual</translation>
    </message>
    <message>
        <source>返回码：</source>
        <translation>Code :</translation>
    </message>
    <message>
        <source>True</source>
        <translation>True</translation>
    </message>
    <message>
        <source>False</source>
        <translation>False</translation>
    </message>
    <message>
        <source>信号质量：</source>
        <translation>Intensity :</translation>
    </message>
    <message>
        <source>-1</source>
        <translation>-1</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>16</source>
        <translation>16</translation>
    </message>
    <message>
        <source>雷达类型：</source>
        <translation>LidarType :</translation>
    </message>
    <message>
        <source>TOF</source>
        <translation>TOF</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>NQ_TOF</source>
        <translation>NQ_TOF</translation>
    </message>
    <message>
        <source>PLX_TOF</source>
        <translation>PLX_TOF</translation>
    </message>
    <message>
        <source>RV7</source>
        <translation>RV7</translation>
    </message>
    <message>
        <source>V1</source>
        <translation>V1</translation>
    </message>
    <message>
        <source>V2</source>
        <translation>V2</translation>
    </message>
    <message>
        <source>扫图</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>单点</source>
        <translation>Single point</translation>
    </message>
    <message>
        <source>零位方向：</source>
        <translation>azimuthOrigin :</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>雷达DTR :</source>
        <translation>LidarDTR :</translation>
    </message>
    <message>
        <source>无二级解析:</source>
        <translation>noSecondLevel:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请输入雷达名</source>
        <translation>Please enter the lidar name</translation>
    </message>
    <message>
        <source>请选择波特率</source>
        <translation>Please select baudrate</translation>
    </message>
    <message>
        <source>雷达名已经存在，请重新输入</source>
        <translation>Lidar name already exists, Please re-enter</translation>
    </message>
    <message>
        <source>严重错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>抱歉，雷达型号添加失败。
错误原因：</source>
        <translation>Sorry, the lidar model failed to add the cause of the error:</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>添加成功</source>
        <translation>Added successfully</translation>
    </message>
    <message>
        <source>添加雷达型号</source>
        <translation>Add a lidar model</translation>
    </message>
</context>
<context>
    <name>CKvLidar</name>
    <message>
        <source>空指针!!!</source>
        <translation>Null pointer!!!</translation>
    </message>
    <message>
        <source>连接串口失败!!!</source>
        <translation>Failed to connect the serial port!!!</translation>
    </message>
    <message>
        <source>雷达在扫描模式,不能保存零位!!!</source>
        <translation>The lidar is scanning, the zero angle cannot be saved!!!</translation>
    </message>
    <message>
        <source>不支持零位修正!!!</source>
        <translation>Zero angle correction is not supported!!!</translation>
    </message>
    <message>
        <source>进入调试模式失败!!!</source>
        <translation>Failed to enter the debug mode!!!</translation>
    </message>
    <message>
        <source>写入零位角度失败!!!</source>
        <translation>Failed to write the zero angle!!!</translation>
    </message>
    <message>
        <source>进入文本模式失败!!!</source>
        <translation>Failed to enter the text mode!!!</translation>
    </message>
    <message>
        <source>实际值[%1]同写入值[%2]不匹配(%3)!!!</source>
        <translation>The read value [%1] does not match the written value [%2] (%3)!!!</translation>
    </message>
</context>
<context>
    <name>ChartImage</name>
    <message>
        <source>保存成图像</source>
        <translation>Save as image</translation>
    </message>
    <message>
        <source>无法保存图像：%1</source>
        <translation>Cannot save the image: %1</translation>
    </message>
</context>
<context>
    <name>ClfReader</name>
    <message>
        <source>“%1”不是 FLASER 记录</source>
        <translation>"%1" is not a FLASER record</translation>
    </message>
    <message>
        <source>FLASER 记录的点数无法读取</source>
        <translation>the point count of a FLASER record cannot be read</translation>
    </message>
    <message>
        <source>FLASER 记录的 %1 个点超过了一帧扫描最多的 %2 个点</source>
        <translation>the FLASER record's %1 points are more than the %2 a scan can hold</translation>
    </message>
    <message>
        <source>数值无法读取</source>
        <translation>a number cannot be read</translation>
    </message>
    <message>
        <source>文件在记录内结束（文件不完整）</source>
        <translation>the file ends inside a record (the file is cut short)</translation>
    </message>
    <message>
        <source>读取出错</source>
        <translation>read error</translation>
    </message>
</context>
<context>
    <name>DataBaseForm</name>
    <message>
        <source>记录数据</source>
        <translation>Record Data</translation>
    </message>
    <message>
        <source>查询日期：</source>
        <translation>Query Data :</translation>
    </message>
    <message>
        <source>至</source>
        <translation>To</translation>
    </message>
    <message>
        <source>按雷达名查询：</source>
        <translation>Search by lidar name :</translation>
    </message>
    <message>
        <source>请输入雷达名...</source>
        <translation>Lidar name...</translation>
    </message>
    <message>
        <source>按序列号查询:</source>
        <translation>Search by serial number :</translation>
    </message>
    <message>
        <source>请输入序列号...</source>
        <translation>Serial number...</translation>
    </message>
    <message>
        <source>表：</source>
        <translation>Table :</translation>
    </message>
    <message>
        <source>查询如下</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>输出图</source>
        <translation>Export To Graph</translation>
    </message>
    <message>
        <source>导出为Excle</source>
        <translation>Export To Excel</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>serialNumber</translation>
    </message>
    <message>
        <source>雷达名</source>
        <translation>LidarName</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>删除表</source>
        <translation>Delete Table</translation>
    </message>
    <message>
        <source>是否删除当前表？</source>
        <translation> Delete current table or not ?</translation>
    </message>
    <message>
        <source>删除行</source>
        <translation>Delete Row</translation>
    </message>
    <message>
        <source>是否删除当前行？</source>
        <translation> Delete current row or not ?</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>DataManager</name>
    <message>
        <source>正在同步数据(%1)到服务器, 请稍等.....</source>
        <translation>Synchronising %1 records with the server, please wait.....</translation>
    </message>
    <message>
        <source>数据库异常</source>
        <translation>Database error</translation>
    </message>
</context>
<context>
    <name>DataPlot</name>
    <message>
        <source>保存到图像</source>
        <translation>Save to image</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>保存成图像</source>
        <translation>Save as image</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>range</source>
        <translation>range</translation>
    </message>
    <message>
        <source>mean</source>
        <translation>mean</translation>
    </message>
    <message>
        <source>最小: %1 最大: %2 均值: %3</source>
        <translation>Min: %1 Max: %2 Mean: %3</translation>
    </message>
    <message>
        <source>angle</source>
        <translation>angle</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>航向角度: %1</source>
        <translation>Heading: %1</translation>
    </message>
    <message>
        <source>距离图</source>
        <translation>Range chart</translation>
    </message>
</context>
<context>
    <name>DebugTextReader</name>
    <message>
        <source>读取出错：%1</source>
        <translation>read error: %1</translation>
    </message>
</context>
<context>
    <name>ExcelExport</name>
    <message>
        <source>失败</source>
        <translation>Failure</translation>
    </message>
    <message>
        <source>文件导出失败!!!</source>
        <translation>File export Failed!!!</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。</source>
        <translation>A worksheet holds at most %1 data rows; the other %2 rows were not exported.</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>文件已经导出，是否现在打开？</source>
        <translation>The File has been exported, is it open now?</translation>
    </message>
    <message>
        <source>%1 已存在。
您想要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>LaserFuse</name>
    <message>
        <source>JitterFilter</source>
        <translation>JitterFilter</translation>
    </message>
</context>
<context>
    <name>LidarModelFile</name>
    <message>
        <source>文件不是有效的 JSON（第 %1 字节：%2），未作改动</source>
        <translation>the file is no valid JSON (byte %1: %2); it was left unchanged</translation>
    </message>
    <message>
        <source>文件的顶层不是 JSON 数组，未作改动</source>
        <translation>the file's top level is no JSON array; it was left unchanged</translation>
    </message>
</context>
<context>
    <name>MrvRV7ModeDlg</name>
    <message>
        <source>RV7模式设置</source>
        <translation>RV7 mode setting</translation>
    </message>
    <message>
        <source>启用模组1延边模式</source>
        <translation>Enable the edge mode of module 1</translation>
    </message>
    <message>
        <source>启用模组2延边模式</source>
        <translation>Enable the edge mode of module 2</translation>
    </message>
    <message>
        <source>启用模组3延边模式</source>
        <translation>Enable the edge mode of module 3</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>NoiseFilter</name>
    <message>
        <source>NoiseFilter</source>
        <translation>NoiseFilter</translation>
    </message>
</context>
<context>
    <name>OrvixDownloadItemWidget</name>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>OrvixLoginDlg</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>打开串口失败</source>
        <translation>Failed to open serial port</translation>
    </message>
    <message>
        <source>获取设备信息失败</source>
        <translation>Get device information failed</translation>
    </message>
    <message>
        <source>初始化雷达失败: %1(%2)！！</source>
        <translation>Failed to initialize lidar : %1(%2) ! !</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>custom</translation>
    </message>
    <message>
        <source>重启生效</source>
        <translation>Restart to Effective</translation>
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation>The language packet has been changed, please restart the application to effective!</translation>
    </message>
    <message>
        <source>删除型号</source>
        <translation>delete model</translation>
    </message>
    <message>
        <source>默认雷达型号不能删除</source>
        <translation>Default lidar model cannot be deleted</translation>
    </message>
    <message>
        <source>严重错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>抱歉，雷达型号删除失败。
错误原因：</source>
        <translation>Sorry, the lidar model failed to delete the cause of the error:</translation>
    </message>
    <message>
        <source>雷达型号</source>
        <translation>LidarModel</translation>
    </message>
    <message>
        <source>无当前雷达型号!</source>
        <translation>No current lidar model !</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>无雷达端口！</source>
        <translation>No lidar port!</translation>
    </message>
    <message>
        <source>初始化雷达</source>
        <translation>initialize the lidar</translation>
    </message>
    <message>
        <source>是否删除雷达型号“%1”？</source>
        <translation>Delete the lidar model "%1"?</translation>
    </message>
    <message>
        <source>雷达内部错误</source>
        <translation>Lidar internal error</translation>
    </message>
    <message>
        <source>请重启雷达</source>
        <translation>please reboot the lidar</translation>
    </message>
</context>
<context>
    <name>OrvixMainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>toolBar</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>打开雷达/关闭雷达</source>
        <translation>Open lidar / close lidar</translation>
    </message>
    <message>
        <source>AdjScanFreq</source>
        <translation>AdjScanFreq</translation>
    </message>
    <message>
        <source>调整扫描频率</source>
        <translation>Adjust the scan frequency</translation>
    </message>
    <message>
        <source>PreFrame</source>
        <translation>PreFrame</translation>
    </message>
    <message>
        <source>后退</source>
        <translation>Previous frame</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>NextFrame</source>
        <translation>NextFrame</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Next frame</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>逆时针旋转</source>
        <translation>Rotate anticlockwise</translation>
    </message>
    <message>
        <source>顺时针旋转</source>
        <translation>Rotate clockwise</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>RV7角度参数</source>
        <translation>RV7 angle parameters</translation>
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation>Ctrl+A</translation>
    </message>
    <message>
        <source>RV7模式</source>
        <translation>RV7 mode</translation>
    </message>
    <message>
        <source>点击设置RV7模式</source>
        <translation>Click to set the RV7 mode</translation>
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation>Ctrl+M</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>断开串口连接</source>
        <translation>Close the serial connection</translation>
    </message>
    <message>
        <source>设置帧序号</source>
        <translation>Set the frame number</translation>
    </message>
    <message>
        <source>正在连接雷达......</source>
        <translation>Connecting to lidar......</translation>
    </message>
    <message>
        <source>打开串口失败！！！
</source>
        <translation>Failed to open the serial port!!!
</translation>
    </message>
    <message>
        <source>启动雷达失败！！！
</source>
        <translation>Failed to start the lidar!!!
</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>disconnect</source>
        <translation>disconnect</translation>
    </message>
    <message>
        <source>待机</source>
        <translation>Standby</translation>
    </message>
    <message>
        <source>工作</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>connect</source>
        <translation>connect</translation>
    </message>
    <message>
        <source>新消息</source>
        <translation>New message</translation>
    </message>
    <message>
        <source>     [待机] 型号: %1</source>
        <translation>     [Standby] Model: %1</translation>
    </message>
    <message>
        <source>     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5</source>
        <translation>     [Standby] Model: %1    Firmware: %2.%3   Hardware: %4   Serial number: %5</translation>
    </message>
    <message>
        <source>     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4</source>
        <translation>     [Standby] Model: %1    Firmware: %2.%3   Hardware: %4</translation>
    </message>
    <message>
        <source>%1K</source>
        <translation>%1K</translation>
    </message>
    <message>
        <source>端口检测</source>
        <translation>Port check</translation>
    </message>
    <message>
        <source>连接雷达失败！！</source>
        <translation>Failed to connect the lidar!!</translation>
    </message>
    <message>
        <source>%1Hz</source>
        <translation>%1Hz</translation>
    </message>
    <message>
        <source>雷达无法达到%1Hz, 当前%2Hz</source>
        <translation>The lidar cannot reach %1Hz, now %2Hz</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>TailFilter</source>
        <translation>TailFilter</translation>
    </message>
    <message>
        <source>ctrl+alt+a</source>
        <translation>ctrl+alt+a</translation>
    </message>
    <message>
        <source>雷达客户端</source>
        <translation>Lidar client</translation>
    </message>
    <message>
        <source>滤波</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>重启生效</source>
        <translation>Restart to Effective</translation>
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation>The language packet has been changed, please restart the application to effective!</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Qt默认样式</source>
        <translation>QtDefault</translation>
    </message>
    <message>
        <source>皮肤</source>
        <translation>Skins</translation>
    </message>
    <message>
        <source>软件风格</source>
        <translation>StyleSheet</translation>
    </message>
    <message>
        <source>重启软件生效</source>
        <translation>Restart Application to Effective</translation>
    </message>
    <message>
        <source>软件样式已更改，重启软件后即可使用默认样式</source>
        <translation>The application style sheet has been changed, please restart the application to effective</translation>
    </message>
    <message>
        <source>数据库表名</source>
        <translation>DataBase Table Name</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Save As Data</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>信号强度</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>精度距离</source>
        <translation>Accuracy distance</translation>
    </message>
    <message>
        <source>距离(mm):</source>
        <translation>Distance(mm):</translation>
    </message>
    <message>
        <source>正在等待雷达放入工装......</source>
        <translation>Waiting for the lidar to be put into the fixture......</translation>
    </message>
    <message>
        <source>正在检测中...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>正在检测精度中......</source>
        <translation>Checking the accuracy......</translation>
    </message>
    <message>
        <source>合格(%1)</source>
        <translation>PASS(%1)</translation>
    </message>
    <message>
        <source>不合格(%1)</source>
        <translation>FAIL(%1)</translation>
    </message>
    <message>
        <source>零位校准角度</source>
        <translation>Zero calibration angle</translation>
    </message>
    <message>
        <source>角度(°):</source>
        <translation>Angle(°):</translation>
    </message>
    <message>
        <source>当前矫正角度为零， 无需矫正</source>
        <translation>The correction angle is zero, nothing to correct</translation>
    </message>
    <message>
        <source>正在保存零位偏移(%1°)中...</source>
        <translation>Saving the zero offset (%1°)...</translation>
    </message>
    <message>
        <source>初始化失败</source>
        <translation>Initialization failed</translation>
    </message>
    <message>
        <source>保存零位成功...</source>
        <translation>The zero angle was saved...</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>导出到Excel</source>
        <translation>Export To Excel</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>记录与回放</source>
        <translation>Record and playback</translation>
    </message>
    <message>
        <source>均值与标准差</source>
        <translation>Mean And STD</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>保存到数据库</source>
        <translation>Save As DataBase</translation>
    </message>
    <message>
        <source>零位调整</source>
        <translation>Zero adjustment</translation>
    </message>
    <message>
        <source>启动调试</source>
        <translation>Start debugging</translation>
    </message>
    <message>
        <source>精度检测</source>
        <translation>Accuracy test</translation>
    </message>
    <message>
        <source>自动启停测试</source>
        <translation>Automatic start and stop test</translation>
    </message>
    <message>
        <source>保存bias</source>
        <translation>Save bias</translation>
    </message>
    <message>
        <source>RV7角度参数设置</source>
        <translation>RV7 angle parameter setting</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>数据库显示</source>
        <translation>Database view</translation>
    </message>
    <message>
        <source>数据图</source>
        <translation>Data graph</translation>
    </message>
    <message>
        <source>激光里程计</source>
        <translation>Laser odometry</translation>
    </message>
    <message>
        <source>光强直方图</source>
        <translation>Intensity histogram</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于软件</source>
        <translation>About the software</translation>
    </message>
    <message>
        <source>关于配置</source>
        <translation>About the configuration</translation>
    </message>
    <message>
        <source>获取SDK源码</source>
        <translation>Get the SDK source</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>更多信息</source>
        <translation>More information</translation>
    </message>
    <message>
        <source>关于插件...</source>
        <translation>About plug-ins...</translation>
    </message>
    <message>
        <source>解锁鼠标追踪</source>
        <translation>Unlock mouse tracking</translation>
    </message>
    <message>
        <source>锁住鼠标追踪</source>
        <translation>Lock mouse tracking</translation>
    </message>
    <message>
        <source>单屏显示</source>
        <translation>Single view</translation>
    </message>
    <message>
        <source>分屏显示</source>
        <translation>Split view</translation>
    </message>
    <message>
        <source>更换背景颜色</source>
        <translation>Change background colour</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Official website</translation>
    </message>
    <message>
        <source>官方SDK</source>
        <translation>Official SDK</translation>
    </message>
    <message>
        <source>ROS Driver</source>
        <translation>ROS Driver</translation>
    </message>
    <message>
        <source>官方文档</source>
        <translation>Official documents</translation>
    </message>
    <message>
        <source>下载官方USB驱动</source>
        <translation>Download the official USB driver</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>当前雷达正在工作</source>
        <translation>The lidar is working</translation>
    </message>
    <message>
        <source>播放文件</source>
        <translation>Play File</translation>
    </message>
    <message>
        <source>播放文件(%1)存在，是否换播放文件?</source>
        <translation>The play file (%1) exists, change the play file?</translation>
    </message>
    <message>
        <source>打开播放文件</source>
        <translation>Open Play File</translation>
    </message>
    <message>
        <source>Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;调试文件(*.txt)</source>
        <translation>Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;Debug file(*.txt)</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>打开播放文件失败！！</source>
        <translation>Failed to open the play file!!</translation>
    </message>
    <message>
        <source>ROS数据包</source>
        <translation>ROS bag</translation>
    </message>
    <message>
        <source>无激光数据！！</source>
        <translation>No laser data!!</translation>
    </message>
    <message>
        <source>打开数据包错误</source>
        <translation>Error opening the bag</translation>
    </message>
    <message>
        <source>可用话题列表</source>
        <translation>Available topics</translation>
    </message>
    <message>
        <source>播放话题:</source>
        <translation>Topic to play:</translation>
    </message>
    <message>
        <source>%1/%2</source>
        <translation>%1/%2</translation>
    </message>
    <message>
        <source>帧数</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>跳转到帧数:</source>
        <translation>Jump to frame:</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>没有启动雷达</source>
        <translation>The lidar is not started</translation>
    </message>
    <message>
        <source>录制文件</source>
        <translation>Record File</translation>
    </message>
    <message>
        <source>Bag (*.kvbag)</source>
        <translation>Bag (*.kvbag)</translation>
    </message>
    <message>
        <source>打开录制文件失败！！</source>
        <translation>Failed to open the record file!!</translation>
    </message>
    <message>
        <source>写入录制文件失败，录制已停止：%1</source>
        <translation>Writing the record file failed, recording stopped: %1</translation>
    </message>
    <message>
        <source>获取雷达模式[0b%1]失败</source>
        <translation>Reading the lidar mode [0b%1] failed</translation>
    </message>
    <message>
        <source>设置雷达模式[0b%1]失败</source>
        <translation>Setting the lidar mode [0b%1] failed</translation>
    </message>
    <message>
        <source>设置雷达[0x%1]模式[%2]失败</source>
        <translation>Setting mode [%2] of lidar [0x%1] failed</translation>
    </message>
    <message>
        <source>该功能未实现</source>
        <translation>This function is not implemented</translation>
    </message>
    <message>
        <source>读取雷达网络参数失败[%1]</source>
        <translation>Reading the lidar's network parameters failed [%1]</translation>
    </message>
    <message>
        <source>序列号格式错误: %1</source>
        <translation>The serial number is not valid: %1</translation>
    </message>
    <message>
        <source>IP地址格式错误: %1, %2</source>
        <translation>The IP addresses are not valid: %1, %2</translation>
    </message>
    <message>
        <source>端口%1不在1到65535之间</source>
        <translation>Port %1 is not between 1 and 65535</translation>
    </message>
    <message>
        <source>写入雷达网络参数失败[%1]</source>
        <translation>Writing the lidar's network parameters failed [%1]</translation>
    </message>
    <message>
        <source>复位雷达配置失败[%1]</source>
        <translation>Resetting the lidar's configuration failed [%1]</translation>
    </message>
    <message>
        <source>文件(%1)中没有可播放的扫描！！</source>
        <translation>The file (%1) holds no scans to play!!</translation>
    </message>
    <message>
        <source>写入后读回雷达网络参数失败[%1]</source>
        <translation>Reading the lidar's network parameters back after writing them failed [%1]</translation>
    </message>
    <message>
        <source>复位后读回雷达网络参数失败[%1]</source>
        <translation>Reading the lidar's network parameters back after the reset failed [%1]</translation>
    </message>
    <message>
        <source>数据未写入表 %1</source>
        <translation>Rows not written to %1</translation>
    </message>
    <message>
        <source>数据库文件已丢失</source>
        <translation>Database file lost</translation>
    </message>
    <message>
        <source>数据继续写入新的 %1</source>
        <translation>Rows now go to a new %1</translation>
    </message>
    <message>
        <source>%1(%2)Hz</source>
        <translation>%1(%2)Hz</translation>
    </message>
    <message>
        <source>%1(%2)K</source>
        <translation>%1(%2)K</translation>
    </message>
    <message>
        <source>表 %1 未能创建，数据暂不保存：
%2</source>
        <translation>Table %1 could not be made; rows are not saved for now:
%2</translation>
    </message>
    <message>
        <source>数据重新写入表 %1</source>
        <translation>Rows written to %1 again</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>RV7参数</source>
        <translation>RV7 parameters</translation>
    </message>
    <message>
        <source>%1号模组 地址：0x%2</source>
        <translation>Module %1 address: 0x%2</translation>
    </message>
    <message>
        <source>数据库文件已移到 %1</source>
        <translation>Database file moved to %1</translation>
    </message>
    <message>
        <source>未能新建 %1，数据暂不保存：%2</source>
        <translation>A new %1 cannot be made; rows are not saved for now: %2</translation>
    </message>
    <message>
        <source>它最后的数据未能并入（%1），保存在它旁边的 %2</source>
        <translation>Its last rows could not be copied into it (%1); they are kept beside it in %2</translation>
    </message>
    <message>
        <source>航向图</source>
        <translation>Heading chart</translation>
    </message>
    <message numerus="yes">
        <source>%n 行数据未能写入</source>
        <translation>
            <numerusform>One row was not written</numerusform>
            <numerusform>%n rows were not written</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>OrvixMoreInformation</name>
    <message>
        <source>关于软件</source>
        <translation>About Software</translation>
    </message>
    <message>
        <source>使用手册</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <source>第三方开源</source>
        <translation>3rd</translation>
    </message>
    <message>
        <source>发布历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>开发人员</source>
        <translation>Developer</translation>
    </message>
    <message>
        <source>v0.1.2 2020年04月04日</source>
        <translation>v0.1.2 2020.04.04</translation>
    </message>
    <message>
        <source>增加距离测距图和数据库</source>
        <translation>Add Data Graph and Database</translation>
    </message>
    <message>
        <source>v0.0.3 2020年01月03日</source>
        <translation>v0.0.3 2020.01.03</translation>
    </message>
    <message>
        <source>增加滤波和标准差</source>
        <translation>Add Filter</translation>
    </message>
    <message>
        <source>v0.0.2 2019年12月31日</source>
        <translation>v0.0.2 2019.12.31</translation>
    </message>
    <message>
        <source>增加播放与录制</source>
        <translation>Add Play and Record</translation>
    </message>
    <message>
        <source>v0.0.1 2019年12月30日</source>
        <translation>v0.0.1 2019.12.30</translation>
    </message>
    <message>
        <source>全新发布</source>
        <translation>New Release</translation>
    </message>
    <message>
        <source>Scanvale 开发组  dev@marivo.example</source>
        <translation>Scanvale developers  dev@marivo.example</translation>
    </message>
</context>
<context>
    <name>OrvixScanDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>正在连接雷达 ......</source>
        <translation>Connecting to lidar ......</translation>
    </message>
</context>
<context>
    <name>OrvixUpdateManager</name>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>当前版本</source>
        <translation>Current Version</translation>
    </message>
    <message>
        <source>更新版本</source>
        <translation>New Version</translation>
    </message>
    <message>
        <source>（未检测）</source>
        <translation>(Unchecked)</translation>
    </message>
    <message>
        <source>检查更新进度</source>
        <translation>Check for Update Progress</translation>
    </message>
    <message>
        <source>软件已是最新版本，无需更新</source>
        <translation>There is no new verson to update</translation>
    </message>
    <message>
        <source>新版本信息</source>
        <translation>New Features</translation>
    </message>
    <message>
        <source>下载列表</source>
        <translation>Download List</translation>
    </message>
    <message>
        <source>自动检测更新</source>
        <translation>Auto Check for Update</translation>
    </message>
    <message>
        <source>发布网站</source>
        <translation>VisitReleaseWebsite</translation>
    </message>
    <message>
        <source>更新地址无效：%1</source>
        <translation>Invalid update address: %1</translation>
    </message>
    <message>
        <source>更新信息过大（超过 %1 KB）</source>
        <translation>The update information is too large (over %1 KB)</translation>
    </message>
    <message>
        <source>检查更新超时，服务器无应答</source>
        <translation>The update check timed out: the server did not answer</translation>
    </message>
    <message>
        <source>无法获取更新信息或者无可用发布版本</source>
        <translation>Can not get the update information</translation>
    </message>
    <message>
        <source>源码</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>服务器重定向到不安全的地址：%1</source>
        <translation>The server redirected to an insecure address: %1</translation>
    </message>
</context>
<context>
    <name>PLX_Para_Setting</name>
    <message>
        <source>软件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>硬件版本</source>
        <translation>Hardware</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>主机IP</source>
        <translation>Host IP</translation>
    </message>
    <message>
        <source>雷达IP</source>
        <translation>Lidar IP</translation>
    </message>
    <message>
        <source>雷达端口</source>
        <translation>Lidar port</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial No.</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>获取</source>
        <translation>Get</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>local ip address or remote ip address is not correct format</source>
        <translation>local ip address or remote ip address is not correct format</translation>
    </message>
    <message>
        <source>serial number's format  is wrong</source>
        <translation>serial number's format  is wrong</translation>
    </message>
    <message>
        <source>remote port must be a number from 1 to 65535</source>
        <translation>remote port must be a number from 1 to 65535</translation>
    </message>
</context>
<context>
    <name>PingPangFilter</name>
    <message>
        <source>PingPangFilter</source>
        <translation>PingPangFilter</translation>
    </message>
</context>
<context>
    <name>PlayDamage</name>
    <message>
        <source>读取播放文件时出错：%1</source>
        <translation>Error reading the play file: %1</translation>
    </message>
    <message>
        <source>播放文件在%1停止读取：%2</source>
        <translation>Reading the play file stopped at %1: %2</translation>
    </message>
    <message>
        <source>第 %1 字节处</source>
        <translation>byte %1</translation>
    </message>
    <message>
        <source>第 %1 字节处的数据块内第 %2 字节处</source>
        <translation>byte %2 inside the chunk at byte %1</translation>
    </message>
    <message>
        <source>第 %1 帧（第 %2 字节处）</source>
        <translation>frame %1 (byte %2)</translation>
    </message>
    <message numerus="yes">
        <source>此前的 %n 帧扫描已载入。</source>
        <translation>
            <numerusform>The one scan before it has been loaded.</numerusform>
            <numerusform>The %n scans before it have been loaded.</numerusform>
        </translation>
    </message>
    <message>
        <source>播放列表所需的内存将超过 %1 MB</source>
        <translation>the play list would need more than %1 MB</translation>
    </message>
    <message>
        <source>读取 CLF 文件出错</source>
        <translation>Error reading the CLF file</translation>
    </message>
    <message>
        <source>打开数据包错误</source>
        <translation>Error opening the bag</translation>
    </message>
    <message>
        <source>读取调试文件出错</source>
        <translation>Error reading the debug file</translation>
    </message>
    <message>
        <source>读取记录文件出错</source>
        <translation>Error reading the recording</translation>
    </message>
</context>
<context>
    <name>Plot</name>
    <message>
        <source>序号:%4 角度:%1 | 距离:%2(%3)</source>
        <translation>No.:%4 Angle:%1 | Range:%2(%3)</translation>
    </message>
    <message>
        <source>均值: 00.000 | 00.000</source>
        <translation>Mean: 00.000 | 00.000</translation>
    </message>
    <message>
        <source>均值: %1 | %2</source>
        <translation>Mean: %1 | %2</translation>
    </message>
    <message>
        <source>标准差: 00000.000</source>
        <translation>Std dev: 00000.000</translation>
    </message>
    <message>
        <source>标准差: %1</source>
        <translation>Std dev: %1</translation>
    </message>
    <message>
        <source>最小最大值: 00000.000 | 00000.000</source>
        <translation>Min max: 00000.000 | 00000.000</translation>
    </message>
    <message>
        <source>最小最大值: %1 | %2</source>
        <translation>Min max: %1 | %2</translation>
    </message>
    <message>
        <source>RV7信息 左相机[%1, %1] 右相机[%1, %1] 距离[%2] 距离[%2] bias[%3] biasAvg[%3] </source>
        <translation>RV7 info left camera[%1, %1] right camera[%1, %1] range[%2] range[%2] bias[%3] biasAvg[%3] </translation>
    </message>
    <message>
        <source>角度:%1 | 距离:%2(%3)</source>
        <translation>Angle:%1 | Range:%2(%3)</translation>
    </message>
    <message>
        <source>正常模式</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>点击可设置为正常模式</source>
        <translation>Click to set the normal mode</translation>
    </message>
    <message>
        <source>避障模式</source>
        <translation>Obstacle avoidance mode</translation>
    </message>
    <message>
        <source>点击可设置为避障模式</source>
        <translation>Click to set the obstacle avoidance mode</translation>
    </message>
</context>
<context>
    <name>PlxParameterCheck</name>
    <message>
        <source>%1 写入: %2</source>
        <translation>%1 written: %2</translation>
    </message>
    <message>
        <source>%1 读回: %2</source>
        <translation>%1 read back: %2</translation>
    </message>
    <message>
        <source>雷达没有采用写入的参数:
%1</source>
        <translation>The lidar did not take the parameters written:
%1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>严重错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法创建数据库
原因：%1</source>
        <translation>Cannot create the database
Reason: %1</translation>
    </message>
    <message>
        <source>Creating database...</source>
        <translation>Creating database...</translation>
    </message>
    <message>
        <source>Manager</source>
        <translation>Manager</translation>
    </message>
</context>
<context>
    <name>QcustomPlotForm</name>
    <message>
        <source>光强图</source>
        <translation>Intensity chart</translation>
    </message>
    <message>
        <source>保存到图像</source>
        <translation>Save to image</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>保存成图像</source>
        <translation>Save as image</translation>
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>点数</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>光强</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>mean</source>
        <translation>mean</translation>
    </message>
</context>
<context>
    <name>QtStyleSheetApi</name>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>蓝黑色</source>
        <translation>BlueBlack</translation>
    </message>
    <message>
        <source>视频黑色</source>
        <translation>VideoBlack</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>深黑色</source>
        <translation>DeepBlack</translation>
    </message>
    <message>
        <source>深蓝色</source>
        <translation>DeepBlue</translation>
    </message>
    <message>
        <source>深灰色</source>
        <translation>DeepGray</translation>
    </message>
    <message>
        <source>扁平黑色</source>
        <translation>FlatBlack</translation>
    </message>
    <message>
        <source>扁平蓝色</source>
        <translation>FlatBlue</translation>
    </message>
    <message>
        <source>扁平白色</source>
        <translation>FlatWhite</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>浅黑色</source>
        <translation>LightBlack</translation>
    </message>
    <message>
        <source>浅蓝色</source>
        <translation>LightBlue</translation>
    </message>
    <message>
        <source>浅灰色</source>
        <translation>LightGray</translation>
    </message>
    <message>
        <source>PS黑色</source>
        <translation>PSBlack</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>银色</source>
        <translation>Silver</translation>
    </message>
</context>
<context>
    <name>RecordingReader</name>
    <message>
        <source>帧长度不合理（记录 %1 字节，压缩数据 %2 字节）</source>
        <translation>implausible frame sizes (record %1 bytes, compressed data %2 bytes)</translation>
    </message>
    <message>
        <source>帧的压缩数据长度为 0</source>
        <translation>the frame's compressed data has length 0</translation>
    </message>
    <message>
        <source>文件在帧内结束（文件不完整）</source>
        <translation>the file ends inside the frame (the file is cut short)</translation>
    </message>
    <message>
        <source>读取出错：%1</source>
        <translation>read error: %1</translation>
    </message>
    <message>
        <source>压缩数据无法解压（zlib 错误码 %1）</source>
        <translation>the compressed data does not inflate (zlib code %1)</translation>
    </message>
    <message>
        <source>扫描记录无法解析</source>
        <translation>the scan record cannot be decoded</translation>
    </message>
</context>
<context>
    <name>RosBagReader</name>
    <message>
        <source>记录超出了文件末尾（文件不完整）</source>
        <translation>the record runs past the end of the file (the file is cut short)</translation>
    </message>
    <message>
        <source>记录超出了所在数据块的末尾</source>
        <translation>the record runs past the end of its chunk</translation>
    </message>
    <message>
        <source>记录头无法解析</source>
        <translation>the record header cannot be read</translation>
    </message>
    <message>
        <source>数据块无法解压到其标明的大小</source>
        <translation>the chunk does not decompress to the size it gives</translation>
    </message>
    <message>
        <source>未知的压缩方式“%1”</source>
        <translation>unknown compression "%1"</translation>
    </message>
    <message>
        <source>消息所属的连接未知</source>
        <translation>the message belongs to no known connection</translation>
    </message>
    <message>
        <source>无法打开文件：%1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>不是 ROS 数据包（需要 2.0 版格式）</source>
        <translation>Not a ROS bag (format 2.0 is needed)</translation>
    </message>
    <message>
        <source>数据包未打开</source>
        <translation>The bag is not open</translation>
    </message>
    <message>
        <source>激光扫描消息无法解码</source>
        <translation>the laser scan message cannot be decoded</translation>
    </message>
    <message>
        <source>数据块解压后的总量远超文件及其载入的扫描所能解释的大小</source>
        <translation>the chunks unpack to far more than the file and the scans loaded from it account for</translation>
    </message>
    <message numerus="yes">
        <source>话题 %1 的 %n 条激光扫描消息超过了一帧扫描最多的 %2 个点，未载入（第一条在%3，有 %4 个点）。</source>
        <translation>
            <numerusform>One laser scan message of the topic %1 holds more than the %2 points a scan can hold and was not loaded (at %3, with %4 points).</numerusform>
            <numerusform>%n laser scan messages of the topic %1 hold more than the %2 points a scan can hold and were not loaded (the first at %3, with %4 points).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ScreenWidget</name>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>保存当前截图</source>
        <translation>Save the current capture</translation>
    </message>
    <message>
        <source>保存全屏截图</source>
        <translation>Save the full-screen capture</translation>
    </message>
    <message>
        <source>截图另存为</source>
        <translation>Save the capture as</translation>
    </message>
    <message>
        <source>全屏另存为</source>
        <translation>Save the full screen as</translation>
    </message>
    <message>
        <source>退出截图</source>
        <translation>Leave the capture</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>无法截取屏幕：当前桌面会话不允许程序读取屏幕（如 Wayland 会话）。</source>
        <translation>Cannot capture the screen: this desktop session does not let programs read the screen (as a Wayland session does).</translation>
    </message>
    <message>
        <source>截图范围：( %1 x %2 ) - ( %3 x %4 )  图片大小：( %5 x %6 )</source>
        <translation>Capture range: ( %1 x %2 ) - ( %3 x %4 )  Picture size: ( %5 x %6 )</translation>
    </message>
    <message>
        <source>请先用鼠标左键框选截图区域。</source>
        <translation>Select an area with the left mouse button first.</translation>
    </message>
    <message>
        <source>无法保存截图：%1</source>
        <translation>Cannot save the capture: %1</translation>
    </message>
</context>
<context>
    <name>ShowUserDlg</name>
    <message>
        <source>雷达名：</source>
        <translation>LidarName :</translation>
    </message>
    <message>
        <source>WR43_TEMP</source>
        <translation>WR43_TEMP</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud Rate:</translation>
    </message>
    <message>
        <source>115200</source>
        <translation>115200</translation>
    </message>
    <message>
        <source>128000</source>
        <translation>128000</translation>
    </message>
    <message>
        <source>153600</source>
        <translation>153600</translation>
    </message>
    <message>
        <source>230400</source>
        <translation>230400</translation>
    </message>
    <message>
        <source>512000</source>
        <translation>512000</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>custom</translation>
    </message>
    <message>
        <source>主机地址</source>
        <translation>Host address</translation>
    </message>
    <message>
        <source>192.168.1.100:8080</source>
        <translation>192.168.1.100:8080</translation>
    </message>
    <message>
        <source>采样频率：</source>
        <translation>SampleRate :</translation>
    </message>
    <message>
        <source>通讯通道：</source>
        <translation>Channel :</translation>
    </message>
    <message>
        <source>单通道</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>双通道</source>
        <translation>Dual</translation>
    </message>
    <message>
        <source>返回码：</source>
        <translation>Code :</translation>
    </message>
    <message>
        <source>True</source>
        <translation>True</translation>
    </message>
    <message>
        <source>False</source>
        <translation>False</translation>
    </message>
    <message>
        <source>信号质量：</source>
        <translation>Intensity :</translation>
    </message>
    <message>
        <source>-1</source>
        <translation>-1</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>16</source>
        <translation>16</translation>
    </message>
    <message>
        <source>雷达类型：</source>
        <translation>LidarType :</translation>
    </message>
    <message>
        <source>TOF</source>
        <translation>TOF</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>NQ_TOF</source>
        <translation>NQ_TOF</translation>
    </message>
    <message>
        <source>PLX_TOF</source>
        <translation>PLX_TOF</translation>
    </message>
    <message>
        <source>RV7</source>
        <translation>RV7</translation>
    </message>
    <message>
        <source>V1</source>
        <translation>V1</translation>
    </message>
    <message>
        <source>V2</source>
        <translation>V2</translation>
    </message>
    <message>
        <source>扫图</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>单点</source>
        <translation>Single point</translation>
    </message>
    <message>
        <source>零位方向：</source>
        <translation>azimuthOrigin :</translation>
    </message>
    <message>
        <source>右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>雷达DTR :</source>
        <translation>LidarDTR :</translation>
    </message>
    <message>
        <source>无二级解析:</source>
        <translation>noSecondLevel:</translation>
    </message>
    <message>
        <source>雷达型号配置</source>
        <translation>Lidar model settings</translation>
    </message>
</context>
<context>
    <name>SunGlassFilter</name>
    <message>
        <source>SunGlassFilter</source>
        <translation>SunGlassFilter</translation>
    </message>
</context>
<context>
    <name>TableNameDialog</name>
    <message>
        <source>数据库表名</source>
        <translation>DataBase Table Name</translation>
    </message>
    <message>
        <source>表名:</source>
        <translation>Table Name:</translation>
    </message>
    <message>
        <source>表名 %1 不能使用：
%2</source>
        <translation>The table name %1 cannot be used:
%2</translation>
    </message>
</context>
<context>
    <name>UserManualDialog</name>
    <message>
        <source>使用手册</source>
        <translation>User Manual</translation>
    </message>
    <message>
        <source>以后不在弹出</source>
        <translation>Not Popping up, Later</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>重启生效</source>
        <translation>Restart to Effective</translation>
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation>The language packet has been changed, please restart the application to effective!</translation>
    </message>
</context>
<context>
    <name>Utility</name>
    <message>
        <source>%1%2%3%4</source>
        <translation>%1%2%3%4</translation>
    </message>
    <message>
        <source>Sensor异常</source>
        <translation>Sensor fault</translation>
    </message>
    <message>
        <source>Sensor异常<byte value="xd" />
</source>
        <translation>Sensor fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>Encode异常</source>
        <translation>Encoder fault</translation>
    </message>
    <message>
        <source>Encode异常<byte value="xd" />
</source>
        <translation>Encoder fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>Ref电压异常</source>
        <translation>Ref voltage fault</translation>
    </message>
    <message>
        <source>Ref电压异常<byte value="xd" />
</source>
        <translation>Ref voltage fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>PD电压异常</source>
        <translation>PD voltage fault</translation>
    </message>
    <message>
        <source>PD电压异常<byte value="xd" />
</source>
        <translation>PD voltage fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>LD电压异常</source>
        <translation>LD voltage fault</translation>
    </message>
    <message>
        <source>LD电压异常<byte value="xd" />
</source>
        <translation>LD voltage fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>数据异常</source>
        <translation>Data fault</translation>
    </message>
    <message>
        <source>数据异常<byte value="xd" />
</source>
        <translation>Data fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>通讯异常</source>
        <translation>Communication fault</translation>
    </message>
    <message>
        <source>通讯异常<byte value="xd" />
</source>
        <translation>Communication fault<byte value="xd" />
</translation>
    </message>
    <message>
        <source>     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5</source>
        <translation>     [Working] Model: %1    Firmware: %2.%3   Hardware: %4   Serial number: %5</translation>
    </message>
    <message>
        <source>     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4</source>
        <translation>     [Working] Model: %1    Firmware: %2.%3   Hardware: %4</translation>
    </message>
    <message>
        <source>[%1]</source>
        <translation>[%1]</translation>
    </message>
    <message>
        <source>自动连接成功.</source>
        <translation> Auto connect succeeded </translation>
    </message>
    <message>
        <source>正在重新连接雷达......</source>
        <translation> Reconnecting lidar......</translation>
    </message>
    <message>
        <source>无雷达端口, 请接入雷达......</source>
        <translation> No radar port, please connect to the lidar......</translation>
    </message>
    <message>
        <source>获取零位偏移角失败, 重新尝试....</source>
        <translation>Get zero offset angle failed and try again ......</translation>
    </message>
    <message>
        <source>获取零位偏移角度出错，重新获取中．．．</source>
        <translation>Get zero offset angle error and try again ......</translation>
    </message>
    <message>
        <source>获取雷达信息出错，请接入雷达，重新获取中．．．</source>
        <translation>Get lidar device info  error  please connect to the lidar. and try again ......</translation>
    </message>
    <message>
        <source>雷达卡住，尝试修复中</source>
        <translation>The lidar is stuck, trying to recover</translation>
    </message>
    <message>
        <source>发射或者接收异常中....</source>
        <translation>Sending or Receiving Unit Exception...</translation>
    </message>
    <message>
        <source>最后一次尝试重新连接雷达......</source>
        <translation>Reconnecting lidar, last attempt......</translation>
    </message>
    <message>
        <source>正常...</source>
        <translation>Normal...</translation>
    </message>
    <message>
        <source>数据丢失</source>
        <translation>Data Lost</translation>
    </message>
    <message>
        <source>包头错误</source>
        <translation>Package Header Error</translation>
    </message>
    <message>
        <source>包类型出错</source>
        <translation>Package Type Error</translation>
    </message>
    <message>
        <source>第一个采样角出错</source>
        <translation>First Sample Angle Error</translation>
    </message>
    <message>
        <source>最新采样角出错</source>
        <translation>Last Sample Angle Error</translation>
    </message>
    <message>
        <source>校验和错误</source>
        <translation>CheckSum Error</translation>
    </message>
    <message>
        <source>雷达卡住</source>
        <translation>Lidar Block</translation>
    </message>
    <message>
        <source>发射或者接收异常....</source>
        <translation>Sending or Receiving Unit Exception...</translation>
    </message>
    <message>
        <source>串口掉线....</source>
        <translation>Serial Offline...</translation>
    </message>
    <message>
        <source>雷达掉线....</source>
        <translation>Lidar Offline...</translation>
    </message>
    <message>
        <source>数据包丢失....</source>
        <translation>Data Packet Loss...</translation>
    </message>
    <message>
        <source>零位包丢失....</source>
        <translation>Zero Packet Loss...</translation>
    </message>
    <message>
        <source>软件版本</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>编译时间</source>
        <translation>Build time</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期天</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>自动重新连接雷达失败(请检查雷达连接）， 放弃重新连接</source>
        <translation>Automatic reconnection of lidar failed (please check the lidar connection), giving up</translation>
    </message>
</context>
</TS>