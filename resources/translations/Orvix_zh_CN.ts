<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AddUserDlg</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达名：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>波特率：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>115200</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>128000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>153600</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>230400</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>512000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自定义</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>主机地址</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>192.168.1.100:8080</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>采样频率：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>通讯通道：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>单通道</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>双通道</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>返回码：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>True</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>False</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>信号质量：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>-1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>8</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>10</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>16</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达类型：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Triangle</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>NQ_TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PLX_TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>RV7</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>V1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>V2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扫图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>单点</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>零位方向：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>右</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>顶部</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>左</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>底部</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达DTR :</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无二级解析:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>请输入雷达名</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>请选择波特率</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达名已经存在，请重新输入</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>严重错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>抱歉，雷达型号添加失败。
错误原因：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>添加成功</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>CKvLidar</name>
    <message>
        <source>空指针!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>连接串口失败!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达在扫描模式,不能保存零位!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>不支持零位修正!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>进入调试模式失败!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>写入零位角度失败!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>进入文本模式失败!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>实际值[%1]同写入值[%2]不匹配(%3)!!!</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>ChartImage</name>
    <message>
        <source>保存成图像</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法保存图像：%1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>ClfReader</name>
    <message>
        <source>“%1”不是 FLASER 记录</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>FLASER 记录的点数无法读取</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>FLASER 记录的 %1 个点超过了一帧扫描最多的 %2 个点</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数值无法读取</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件在记录内结束（文件不完整）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>读取出错</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>DataBaseForm</name>
    <message>
        <source>记录数据</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>查询日期：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>至</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>按雷达名查询：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>请输入雷达名...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>按序列号查询:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>请输入序列号...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>表：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>查询如下</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>输出图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>导出为Excle</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>时间</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>序列号</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达名</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>角度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>距离</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>删除表</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>是否删除当前表？</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>删除行</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>是否删除当前行？</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>导出</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>DataManager</name>
    <message>
        <source>正在同步数据(%1)到服务器, 请稍等.....</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>DataPlot</name>
    <message>
        <source>Form</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存到图像</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>清除</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存成图像</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>时间</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>距离</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>range</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>mean</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>最小: %1 最大: %2 均值: %3</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>angle</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>角度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>航向角度: %1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>DebugTextReader</name>
    <message>
        <source>读取出错：%1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>ExcelExport</name>
    <message>
        <source>失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件导出失败!!!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>导出</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>一个工作表最多容纳 %1 行数据，其余 %2 行没有导出。</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>完成</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件已经导出，是否现在打开？</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>LaserFuse</name>
    <message>
        <source>JitterFilter</source>
        <translation>抖动</translation>
    </message>
</context>
<context>
    <name>LidarModelFile</name>
    <message>
        <source>文件不是有效的 JSON（第 %1 字节：%2），未作改动</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件的顶层不是 JSON 数组，未作改动</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>MrvRV7ModeDlg</name>
    <message>
        <source>RV7模式设置</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>启用模组1延边模式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>启用模组2延边模式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>启用模组3延边模式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>NoiseFilter</name>
    <message>
        <source>NoiseFilter</source>
        <translation>噪声</translation>
    </message>
</context>
<context>
    <name>OrvixDownloadItemWidget</name>
    <message>
        <source>下载</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>OrvixLoginDlg</name>
    <message>
        <source>取消</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开串口失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取设备信息失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>初始化雷达失败: %1(%2)！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自定义</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>重启生效</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>删除型号</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>默认雷达型号不能删除</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>是否删除当前雷达型号？</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>严重错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>抱歉，雷达型号删除失败。
错误原因：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达型号</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无当前雷达型号!</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>端口</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无雷达端口！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>初始化雷达</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>OrvixMainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开雷达/关闭雷达</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>AdjScanFreq</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>调整扫描频率</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PreFrame</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>后退</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>播放</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>NextFrame</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>前进</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>录制</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>逆时针旋转</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>顺时针旋转</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>RV7角度参数</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Ctrl+A</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>RV7模式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>点击设置RV7模式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Ctrl+M</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>断开连接</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>断开串口连接</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>设置帧序号</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在连接雷达......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开串口失败！！！
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>启动雷达失败！！！
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>连接</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>断开</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>disconnect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>待机</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>工作</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>connect</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>新消息</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>     [待机] 型号: %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1K</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>端口检测</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>连接雷达失败！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1Hz</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达无法达到%1Hz, 当前%2Hz</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>离线</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>TailFilter</source>
        <translation>拖尾滤波</translation>
    </message>
    <message>
        <source>ctrl+alt+a</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达客户端</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>滤波</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>语言</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>重启生效</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>序列号</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Qt默认样式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>皮肤</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件风格</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>重启软件生效</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件样式已更改，重启软件后即可使用默认样式</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据库表名</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存数据</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>角度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>距离</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>信号强度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>精度距离</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>距离(mm):</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在等待雷达放入工装......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在检测中...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在检测精度中......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>合格(%1)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>不合格(%1)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>零位校准角度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>角度(°):</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>当前矫正角度为零， 无需矫正</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在保存零位偏移(%1°)中...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>初始化失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存零位成功...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>导出到Excel</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>工具</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>记录与回放</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>均值与标准差</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>显示</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存到数据库</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>零位调整</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>启动调试</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>精度检测</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自动启停测试</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存bias</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>RV7角度参数设置</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据库显示</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>激光里程计</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>光强直方图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>选项</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>链接</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>帮助</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关于软件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关于配置</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取SDK源码</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>检查更新</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>更多信息</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关于插件...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>解锁鼠标追踪</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>锁住鼠标追踪</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>单屏显示</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>分屏显示</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>更换背景颜色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关于</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>官方网站</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>官方SDK</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ROS Driver</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>官方文档</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>下载官方USB驱动</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>暂停</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>当前雷达正在工作</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>播放文件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>播放文件(%1)存在，是否换播放文件?</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开播放文件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;调试文件(*.txt)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开文件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开播放文件失败！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ROS数据包</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无激光数据！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开数据包错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>可用话题列表</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>播放话题:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1/%2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>帧数</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>跳转到帧数:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>停止</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>没有启动雷达</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>录制文件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Bag (*.kvbag)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>打开录制文件失败！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>写入录制文件失败，录制已停止：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取雷达模式[0b%1]失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>设置雷达模式[0b%1]失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>设置雷达[0x%1]模式[%2]失败</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>该功能未实现</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>读取雷达网络参数失败[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>序列号格式错误: %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>IP地址格式错误: %1, %2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>端口%1不在1到65535之间</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>写入雷达网络参数失败[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>复位雷达配置失败[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件(%1)中没有可播放的扫描！！</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>写入后读回雷达网络参数失败[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>复位后读回雷达网络参数失败[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据未写入表 %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据库文件已丢失</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据继续写入新的 %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1(%2)Hz</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1(%2)K</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>表 %1 未能创建，数据暂不保存：
%2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据重新写入表 %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1 行数据未能写入</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>OrvixMoreInformation</name>
    <message>
        <source>关于软件</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>使用手册</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>第三方开源</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>发布历史</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>开发人员</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>v0.1.2 2020年04月04日</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>增加距离测距图和数据库</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>v0.0.3 2020年01月03日</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>增加滤波和标准差</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>v0.0.2 2019年12月31日</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>增加播放与录制</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>v0.0.1 2019年12月30日</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>全新发布</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Scanvale 开发组  dev@marivo.example</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>OrvixScanDialog</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在连接雷达 ......</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>OrvixUpdateManager</name>
    <message>
        <source>检查更新</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>当前版本</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>更新版本</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>（未检测）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>检查更新进度</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件已是最新版本，无需更新</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>新版本信息</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>下载列表</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自动检测更新</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>发布网站</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>更新地址无效：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>更新信息过大（超过 %1 KB）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>检查更新超时，服务器无应答</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法获取更新信息或者无可用发布版本</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>源码</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>服务器重定向到不安全的地址：%1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>PingPangFilter</name>
    <message>
        <source>PingPangFilter</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>PlayDamage</name>
    <message>
        <source>读取播放文件时出错：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>播放文件在%1停止读取：%2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>此前的 %1 帧扫描已载入。</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>第 %1 字节处</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>第 %1 字节处的数据块内第 %2 字节处</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>第 %1 帧（第 %2 字节处）</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>Plot</name>
    <message>
        <source>序号:%4 角度:%1 | 距离:%2(%3)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>均值: 00.000 | 00.000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>均值: %1 | %2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>标准差: 00000.000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>标准差: %1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>最小最大值: 00000.000 | 00000.000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>最小最大值: %1 | %2</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>PlxParameterCheck</name>
    <message>
        <source>%1 写入: %2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>%1 读回: %2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达没有采用写入的参数:
%1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>严重错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法创建数据库
原因：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Creating database...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Manager</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>QcustomPlotForm</name>
    <message>
        <source>光强图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存到图像</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>清除</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存成图像</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PNG image (*.png)</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>点数</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>光强</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>mean</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>QtStyleSheetApi</name>
    <message>
        <source>黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>蓝黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>视频黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>蓝色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>深黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>深蓝色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>深灰色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扁平黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扁平蓝色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扁平白色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>灰色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>浅黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>浅蓝色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>浅灰色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PS黑色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>紫色</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>银色</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>RecordingReader</name>
    <message>
        <source>帧长度不合理（记录 %1 字节，压缩数据 %2 字节）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>帧的压缩数据长度为 0</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>文件在帧内结束（文件不完整）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>读取出错：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>压缩数据无法解压（zlib 错误码 %1）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扫描记录无法解析</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>RosBagReader</name>
    <message>
        <source>记录超出了文件末尾（文件不完整）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>记录超出了所在数据块的末尾</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>记录头无法解析</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据块无法解压到其标明的大小</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>未知的压缩方式“%1”</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>消息所属的连接未知</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法打开文件：%1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>不是 ROS 数据包（需要 2.0 版格式）</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据包未打开</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>激光扫描消息无法解码</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据块解压后的总量远超文件及其载入的扫描所能解释的大小</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>话题 %1 的 %2 条激光扫描消息超过了一帧扫描最多的 %3 个点，未载入（第一条在%4，有 %5 个点）。</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>ScreenWidget</name>
    <message>
        <source>保存图片</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存当前截图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>保存全屏截图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>截图另存为</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>全屏另存为</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>退出截图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>截图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法截取屏幕：当前桌面会话不允许程序读取屏幕（如 Wayland 会话）。</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>截图范围：( %1 x %2 ) - ( %3 x %4 )  图片大小：( %5 x %6 )</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>请先用鼠标左键框选截图区域。</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无法保存截图：%1</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>ShowUserDlg</name>
    <message>
        <source>Dialog</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达名：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>WR43_TEMP</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>波特率：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>115200</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>128000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>153600</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>230400</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>512000</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自定义</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>主机地址</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>192.168.1.100:8080</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>采样频率：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>通讯通道：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>单通道</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>双通道</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>返回码：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>True</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>False</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>信号质量：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>-1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>8</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>10</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>16</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达类型：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Triangle</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>NQ_TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PLX_TOF</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>RV7</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>V1</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>V2</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>扫图</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>单点</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>零位方向：</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>右</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>顶部</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>左</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>底部</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达DTR :</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无二级解析:</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>SunGlassFilter</name>
    <message>
        <source>SunGlassFilter</source>
        <translation>玻璃阳光</translation>
    </message>
</context>
<context>
    <name>TableNameDialog</name>
    <message>
        <source>数据库表名</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>表名:</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>表名 %1 不能使用：
%2</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>UserManualDialog</name>
    <message>
        <source>使用手册</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>以后不在弹出</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>重启生效</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件语言包已更改，重启软件生效！</source>
        <translation type="unfinished" />
    </message>
</context>
<context>
    <name>Utility</name>
    <message>
        <source>%1%2%3%4</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Sensor异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Sensor异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Encode异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Encode异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Ref电压异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Ref电压异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PD电压异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>PD电压异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>LD电压异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>LD电压异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>通讯异常</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>通讯异常<byte value="xd" />
</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>     [工作] 型号: %1    固件版本: %2.%3   硬件版本: %4</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>[%1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自动重新连接雷达失败(请检查雷达连接）， 重新尝试中...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>自动连接成功.</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正在重新连接雷达......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>无雷达端口, 请接入雷达......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取零位偏移角失败, 重新尝试....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取零位偏移角度出错，重新获取中．．．</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>获取雷达信息出错，请接入雷达，重新获取中．．．</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达卡住，尝试修复中</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>发射或者接收异常中....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>最后一次尝试重新连接雷达......</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>正常...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据丢失</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>包头错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>包类型出错</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>第一个采样角出错</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>最新采样角出错</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>校验和错误</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达卡住</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>发射或者接收异常....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>串口掉线....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>雷达掉线....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>数据包丢失....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>零位包丢失....</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>软件版本</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>编译时间</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期一</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期二</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期三</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期四</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期五</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期六</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>星期天</source>
        <translation type="unfinished" />
    </message>
</context>
</TS>