#!/usr/bin/env python3
"""Draws the screenshot-like pages the text recognition benchmark reads.

    scripts/make_ocr_corpus.py FOLDER

Writes FOLDER/NNN.png and FOLDER/NNN.json (kind, half, interface language,
pixel ratio, font, and every text drawn), drawn by ImageMagick with the fonts
of the Debian packages scripts/setup.sh installs. The same script on the same
fonts makes the same pages: every choice comes from a generator seeded by the
page's name. Each kind has ten tuning pages ("KIND 0" to "KIND 9") and five
checking pages ("KIND check 0" to "KIND check 4"), 1x and 2x in turn. The
checking pages are drawn from seeds of their own that no setting was ever
chosen on; pages once used to check, and looked at since, are tuning pages.

A family that is not installed is left out of its pool and named on standard
error; a pool left empty is an error.
"""

import json
import os
import random
import subprocess
import sys

TUNING_PAGES = 10
CHECKING_PAGES = 5

LATIN_SANS = ["DejaVu-Sans", "Liberation-Sans", "Noto-Sans-Regular"]
LATIN_SERIF = ["Liberation-Serif", "Noto-Serif-Regular", "DejaVu-Serif"]
MONO = ["DejaVu-Sans-Mono", "Noto-Mono", "Noto-Sans-Mono-Regular", "Liberation-Mono"]
CJK_WEIGHTS = ["", "-Bold"]


def installed_fonts():
    listing = subprocess.run(["convert", "-list", "font"], capture_output=True, text=True, check=True).stdout
    return {line.split(":", 1)[1].strip() for line in listing.splitlines() if line.strip().startswith("Font:")}


FONTS = installed_fonts()
MISSING = set()


def pool(names):
    kept = [name for name in names if name in FONTS]
    for name in names:
        if name not in FONTS and name not in MISSING:
            MISSING.add(name)
            print(f"make_ocr_corpus: font {name} is not installed; left out", file=sys.stderr)
    if not kept:
        sys.exit(f"make_ocr_corpus: none of {names} is installed (scripts/setup.sh installs them)")
    return kept


# ImageMagick draws every face of a font collection with the collection's
# first one: each of these names draws the Japanese face, as a user's
# `-font NotoSansCJK-Regular.ttc` does. The weights are files of their own.
def cjk(script, rng, serif=False):
    family = f"Noto-{'Serif' if serif else 'Sans'}-CJK-{script}{rng.choice(CJK_WEIGHTS)}"
    return pool([family])[0]


WORDS = ("account access active added address after align alpha amount apply archive audio author backup balance "
         "batch before binary border branch budget buffer build button cache calendar cancel capture change "
         "channel chart check client close cloud column commit config connect copy count create current cursor "
         "daily data debug default delete deploy design detail device display domain draft driver edit email "
         "empty enable error event export field filter folder format frame general global group header height "
         "history image import index input install invoice issue label layout level library limit linked local "
         "login manager margin market member memory merge message method mobile module monthly network notes "
         "number office online option order output owner package page panel parent password paused pending "
         "pixel preview print privacy profile project public quality query queue record region release remote "
         "report request review router sample saved scale screen search secure select server session settings "
         "shared size source status storage stream style summary support switch system table target task "
         "template theme thread ticket timeline title token total track update upload user value version "
         "video view volume weekly width window worker").split()
NAMES = ("Mara Lindqvist|J. Lind|A. Chen|R. Diaz|M. Okafor|K. Sato|T. Berg|E. Rossi|N. Ivanova|L. Park|O. Haddad|"
         "P. Novak|S. Moreau|D. Kowalski|H. Yamada|F. Silva").split("|")
CITIES = "Oslo Lima Kyiv Pune Graz Nice Bonn Riga Doha Lyon Turin Porto Quito Dakar Perth Malmo".split()

CHINESE_SIMPLIFIED = [
    "说明：截图会在后台自动处理，", "完成后可以直接拖到其他应用程序。", "设置中的“常规”页面可以选择保存位置，",
    "也可以关闭自动收起的倒计时。", "如果图片太大，请先缩小后再导出。", "本周的会议纪要已经上传到共享文件夹。",
    "请在周五之前提交项目进度报告。", "系统将在今晚十点进行例行维护。", "新版本修复了导出时颜色偏差的问题。",
    "点击右上角的按钮即可查看详细信息。", "文件名不能包含特殊字符。", "网络连接已恢复，正在同步数据。",
    "您的账户余额不足，请及时充值。", "录屏结束后会自动生成预览图。", "今天的天气晴朗，适合外出散步。",
    "数据库备份已完成，共计三千条记录。",
]
CHINESE_TRADITIONAL = [
    "說明：截圖會在背景自動處理，", "完成後可以直接拖到其他應用程式。", "設定中的「常規」頁面可以選擇儲存位置，",
    "也可以關閉自動收起的倒數計時。", "若圖片太大，請先縮小後再匯出。", "本週的會議紀錄已經上傳到共享資料夾。",
    "請在週五之前提交專案進度報告。", "系統將在今晚十點進行例行維護。", "新版本修正了匯出時顏色偏差的問題。",
    "點擊右上角的按鈕即可查看詳細資訊。", "檔案名稱不能包含特殊字元。", "網路連線已恢復，正在同步資料。",
]
JAPANESE = [
    "スクリーンショットを保存しました。", "変更を保存しますか？", "ファイルを開くことができません。",
    "設定は自動的に保存されます。", "新しいバージョンが利用可能です。", "ネットワークに接続しています。",
    "画像を書き出す形式を選んでください。", "この操作は取り消せません。", "録画が終了しました。",
    "詳細設定を表示", "表示名", "保存先", "自動で閉じる", "ヘルプとサポート", "最近使った項目",
]
KOREAN = [
    "스크린샷이 저장되었습니다.", "변경 사항을 저장하시겠습니까?", "파일을 열 수 없습니다.",
    "설정은 자동으로 저장됩니다.", "새 버전을 사용할 수 있습니다.", "네트워크에 연결하는 중입니다.",
    "이미지 형식을 선택하세요.", "이 작업은 취소할 수 없습니다.", "녹화가 끝났습니다.", "고급 설정 보기",
]
JAPANESE_UI = ["一般", "自動保存", "通知", "詳細設定", "表示名", "保存先", "形式", "書き出し", "変更を保存",
               "取消", "ファイル", "編集", "表示", "ヘルプ", "戻る", "環境設定", "キーボード", "アカウント"]
KOREAN_UI = ["일반", "화면 캡처", "단축키", "알림", "저장 위치", "파일 형식", "자동 저장", "언어", "정보",
             "개인정보 보호", "계정", "업데이트", "고급 설정", "내보내기", "미리보기", "소리", "디스플레이",
             "키보드", "네트워크", "배경화면"]
KOREAN_VALUES = ["켜짐", "꺼짐", "데스크탑", "한국어", "5분 후", "자동", "PNG 이미지", "항상", "사용 안 함"]
# Labels and values of Korean forms beside the Latin names of what they set.
KOREAN_LATIN_UI = ["Wi-Fi 설정", "Bluetooth 장치", "VPN 연결", "iCloud 동기화", "이메일 주소", "Apple ID",
                   "DNS 서버", "HTTP 프록시", "USB 장치", "PDF 내보내기", "PNG 형식", "Dropbox 연결", "HDR 비디오",
                   "AirDrop 수신", "API 키"]
KOREAN_LATIN_VALUES = ["켜짐", "꺼짐", "user@example.com", "192.168.0.1", "자동", "v2.4.1", "Google DNS", "연결됨",
                       "1080p", "MacBook Pro", "사용 안 함"]
TRADITIONAL_UI = ["一般", "截圖", "快速鍵", "關於", "儲存格式", "匯出寬度", "檔案名稱", "語言", "倒數計時",
                  "偏好設定", "套用", "儲存變更", "最近使用", "螢幕錄影", "文字辨識", "通知", "帳戶", "隱私權",
                  "顯示器", "鍵盤"]
TRADITIONAL_VALUES = ["開啟", "關閉", "桌面", "繁體中文", "5 分鐘後", "自動", "PNG 圖片", "永遠", "不使用"]
CHINESE_UI = ["常规", "截图", "快捷键", "关于", "保存格式", "导出宽度", "文件名", "语言", "倒计时", "偏好设置",
              "应用", "关闭", "保存更改", "取消", "最近使用", "录屏", "文字识别", "通知", "账户", "隐私"]


def escaped(text):
    # -annotate reads % escapes and backslashes.
    return text.replace("\\", "\\\\").replace("%", "%%")


def width_of(text, pixels, mono=False):
    """A generous estimate of a text's width, to keep drawn texts apart."""
    wide = sum(1 for c in text if ord(c) > 0x2E80)
    narrow = len(text) - wide
    return wide * pixels * 1.05 + narrow * pixels * (0.62 if mono else 0.6)


class Page:
    def __init__(self, name, width, height, ratio, background):
        self.name = name
        self.ratio = ratio
        self.size = (int(width * ratio), int(height * ratio))
        self.args = ["-size", f"{self.size[0]}x{self.size[1]}", f"xc:{background}"]
        self.texts = []
        self.fonts = set()
        # Marks of the edit, in points, drawn by the reader, not in the file.
        self.marks = []

    def text(self, text, x, y, pixels, ink, font):
        """`y` is the baseline, in points, as every size is. A line whose
        baseline falls below the page is not drawn, and so not counted."""
        if not text.strip() or y > self.size[1] / self.ratio:
            return
        r = self.ratio
        self.args += ["-font", font, "-pointsize", str(pixels * r), "-fill", ink, "-stroke", "none",
                      "-annotate", f"+{round(x * r)}+{round(y * r)}", escaped(text)]
        self.texts.append(text)
        self.fonts.add(font)

    def rect(self, x, y, w, h, fill, radius=0):
        r = self.ratio
        shape = (f"roundrectangle {x * r},{y * r} {(x + w) * r},{(y + h) * r} {radius * r},{radius * r}" if radius
                 else f"rectangle {x * r},{y * r} {(x + w) * r},{(y + h) * r}")
        self.args += ["-fill", fill, "-stroke", "none", "-draw", shape]

    def line(self, x0, y0, x1, y1, colour):
        r = self.ratio
        self.args += ["-stroke", colour, "-strokewidth", str(r), "-fill", "none",
                      "-draw", f"line {x0 * r},{y0 * r} {x1 * r},{y1 * r}"]

    def circle(self, x, y, radius, fill):
        r = self.ratio
        self.args += ["-fill", fill, "-stroke", "none",
                      "-draw", f"circle {x * r},{y * r} {(x + radius) * r},{y * r}"]

    def polyline(self, points, colour, width=1.0):
        r = self.ratio
        path = " ".join(f"{x * r},{y * r}" for x, y in points)
        self.args += ["-stroke", colour, "-strokewidth", str(width * r), "-fill", "none",
                      "-draw", f"polyline {path}"]

    def ring(self, x, y, radius, colour, width=1.5):
        r = self.ratio
        self.args += ["-stroke", colour, "-strokewidth", str(width * r), "-fill", "none",
                      "-draw", f"circle {x * r},{y * r} {(x + radius) * r},{y * r}"]

    def icon(self, kind, x, y, size, fill, glyph):
        """A settings icon: a filled tile with a small drawing in it, as
        system settings draw them beside their labels; `y` is its top."""
        self.rect(x, y, size, size, fill, size * 0.25)
        c, s = size / 2, size
        if kind == 0:  # a gear-like ring with a hub
            self.ring(x + c, y + c, s * 0.28, glyph, 1.6)
            self.circle(x + c, y + c, s * 0.1, glyph)
        elif kind == 1:  # a list
            for row in range(3):
                self.line(x + s * 0.25, y + s * (0.3 + row * 0.2), x + s * 0.75, y + s * (0.3 + row * 0.2), glyph)
        elif kind == 2:  # a bell
            self.rect(x + s * 0.3, y + s * 0.25, s * 0.4, s * 0.4, glyph, s * 0.15)
            self.rect(x + s * 0.22, y + s * 0.6, s * 0.56, s * 0.08, glyph)
            self.circle(x + c, y + s * 0.78, s * 0.07, glyph)
        elif kind == 3:  # a globe
            self.ring(x + c, y + c, s * 0.3, glyph, 1.2)
            self.line(x + s * 0.2, y + c, x + s * 0.8, y + c, glyph)
            self.line(x + c, y + s * 0.2, x + c, y + s * 0.8, glyph)
        else:  # a lock
            self.rect(x + s * 0.3, y + s * 0.45, s * 0.4, s * 0.32, glyph, 1)
            self.ring(x + c, y + s * 0.42, s * 0.14, glyph, 1.4)

    def toggle(self, x, y, on, colours):
        """A switch 34 x 20 points, `y` its top."""
        self.rect(x, y, 34, 20, colours["accent"] if on else colours["bar"], 10)
        self.circle(x + (24 if on else 10), y + 10, 8, "#ffffff")

    def chevron(self, x, y, colour):
        self.polyline([(x, y - 5), (x + 5, y), (x, y + 5)], colour, 1.6)

    def save(self, path):
        # 72 dots per inch a point, as the screenshot tools write the ratio.
        density = str(72 * self.ratio)
        # Drawn at 72 so a point size is a pixel size; the file then says the ratio.
        subprocess.run(["convert", "-units", "PixelsPerInch", "-density", "72", *self.args,
                        "-units", "PixelsPerInch", "-density", density, "-depth", "8",
                        # No dates in the file, so the same page makes the same bytes.
                        "-define", "png:exclude-chunk=date,time", f"PNG24:{path}"],
                       check=True)


LIGHT = dict(window="#f6f6f7", bar="#e4e4e7", side="#ececef", ink="#1d1d1f", second="#6e6e73", accent="#0a66d8",
             field="#ffffff")
DARK = dict(window="#1e1e20", bar="#2c2c2f", side="#262629", ink="#f2f2f4", second="#9a9aa0", accent="#0a84ff",
            field="#333337")


def phrase(rng, low=1, high=3):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high))).capitalize()


def settings_window(page, rng, colours, font, px, sidebar, form, title, buttons):
    w = page.size[0] / page.ratio
    page.rect(0, 0, w, 30, colours["bar"])
    for i, colour in enumerate(["#ff5f57", "#febc2e", "#28c840"]):
        page.circle(16 + i * 20, 15, 6, colour)
    page.text(title, w / 2 - width_of(title, 13) / 2, 20, 13, colours["ink"], font)
    page.rect(0, 30, 190, page.size[1] / page.ratio - 30, colours["side"])
    for i, item in enumerate(sidebar):
        page.rect(18, 44 + i * (px + 16), 14, 12, colours["second"], 2)
        page.text(item, 42, 55 + i * (px + 16), px, colours["ink"], font)
    for i, (label, value) in enumerate(form):
        y = 72 + i * (px + 30)
        page.text(label, 220, y, px, colours["second"], font)
        page.rect(400, y - px - 4, 380, px + 13, colours["field"], 5)
        page.text(value, 410, y, px, colours["ink"], font)
    x = w - 40
    for i, label in enumerate(buttons):
        bw = width_of(label, px) + 40
        x -= bw + 16
        fill = colours["accent"] if i == 0 else colours["bar"]
        ink = "#ffffff" if i == 0 else colours["ink"]
        page.rect(x, 410, bw, px + 17, fill, 6)
        page.text(label, x + 20, 410 + px + 4, px, ink, font)


def latin_ui(dark):
    def make(page, rng):
        colours = DARK if dark else LIGHT
        font = rng.choice(pool(LATIN_SANS))
        px = rng.choice([11, 12, 13, 14, 15])
        sidebar = [phrase(rng, 1, 2) for _ in range(rng.randint(4, 6))]
        form = [(phrase(rng, 1, 2), rng.choice([rng.choice(NAMES), f"{rng.randint(2, 99)} {rng.choice(WORDS)}",
                                                 f"{rng.randint(10, 4000)} px", f"{rng.choice(WORDS)}@example.com",
                                                 f"UTC+0{rng.randint(1, 9)}:00 {rng.choice(CITIES)}"]))
                for _ in range(rng.randint(3, 6))]
        settings_window(page, rng, colours, font, px, sidebar, form, phrase(rng, 1, 1),
                        [phrase(rng, 1, 2), phrase(rng, 1, 1)])
        return "en", font
    return make, (820, 470), "#1e1e20" if dark else "#f6f6f7"


def coloured(page, rng):
    font = rng.choice(pool(LATIN_SANS))
    panels = [("#1565c0", "#ffffff"), ("#2e7d32", "#ffffff"), ("#ef6c00", "#1d1d1f"), ("#6a1b9a", "#ffffff"),
              ("#fdd835", "#222222"), ("#00838f", "#ffffff"), ("#c62828", "#ffffff"), ("#e3f2fd", "#0d47a1")]
    rng.shuffle(panels)
    for i in range(4):
        fill, ink = panels[i]
        x, y = 20 + (i % 2) * 400, 20 + (i // 2) * 230
        page.rect(x, y, 380, 210, fill, 12)
        title_px = rng.choice([18, 20, 24, 28])
        page.text(phrase(rng, 1, 2), x + 20, y + 20 + title_px, title_px, ink, font)
        px = rng.choice([12, 13, 14, 16])
        for row in range(3):
            page.text(phrase(rng, 2, 4), x + 20, y + 80 + row * (px + 14), px, ink, font)
        badge = f"{rng.randint(1, 999)} {rng.choice(WORDS)}"
        page.rect(x + 20, y + 160, width_of(badge, 12) + 24, 28, "#ffffff" if ink == "#ffffff" else "#222222", 14)
        page.text(badge, x + 32, y + 179, 12, fill if ink == "#ffffff" else "#ffffff", font)
    return "en", font


KEYWORDS = {"def", "return", "if", "for", "in", "not", "class", "import", "from", "int", "const", "auto", "while",
            "else", "true", "false", "None", "void", "let", "fn", "pub", "struct"}


def code_lines(rng):
    lines = []
    for _ in range(rng.randint(10, 16)):
        depth = rng.randint(0, 3)
        shape = rng.randrange(6)
        a, b, c = (rng.choice(WORDS) for _ in range(3))
        n = rng.randint(0, 99)
        text = [f"def {a}_{b}({c}: str) -> int:", f"return {a}[{n}] + {b}.{c}()", f"if not {a} or {b} > {n}:",
                f"for {a} in {b}.{c}({n}):", f"{a}_{b} = \"{c} {n}\"  # {rng.choice(WORDS)}",
                f"const auto {a} = {b}->{c}({n}, {n + 1});"][shape]
        lines.append("    " * depth + text)
    return lines


def tokens(line):
    """The line split into (text, kind) runs for colouring."""
    runs, word, quoted = [], "", False
    for index, char in enumerate(line):
        if char == "#" and not quoted:
            runs.append((word, "plain"))
            runs.append((line[index:], "comment"))
            return [run for run in runs if run[0]]
        if char == '"':
            if quoted:
                runs.append((word + char, "string"))
                word, quoted = "", False
                continue
            runs.append((word, "plain"))
            word, quoted = char, True
            continue
        if not quoted and not (char.isalnum() or char == "_"):
            runs.append((word, "plain"))
            runs.append((char, "plain"))
            word = ""
            continue
        word += char
    runs.append((word, "string" if quoted else "plain"))
    return [run for run in runs if run[0]]


def draw_code(page, line, x, y, px, advance, colours, font):
    """One line of code from x, its tokens coloured by kind in a monospaced face."""
    column = 0
    for text, kind in tokens(line):
        if kind == "plain" and text in KEYWORDS:
            kind = "keyword"
        elif kind == "plain" and text.isdigit():
            kind = "number"
        page.text(text, x + column * advance, y, px, colours[kind], font)
        column += len(text)


def code(page, rng):
    font = rng.choice(pool(MONO))
    dark = rng.random() < 0.5
    colours = (dict(plain="#d4d4d4", keyword="#569cd6", number="#b5cea8", string="#ce9178", comment="#6a9955",
                    gutter="#858585", panel="#252526", paper="#1e1e1e") if dark else
               dict(plain="#24292e", keyword="#d73a49", number="#005cc5", string="#032f62", comment="#6a737d",
                    gutter="#999999", panel="#f0f0f0", paper="#fbfbfb"))
    page.rect(0, 0, page.size[0] / page.ratio, page.size[1] / page.ratio, colours["paper"])
    px = rng.choice([12, 13, 14, 15])
    pitch = px + 8
    page.rect(0, 0, 44, page.size[1] / page.ratio, colours["panel"])
    advance = px * 0.602
    for i, line in enumerate(code_lines(rng)):
        y = 28 + i * pitch
        page.text(str(i + 1), 10 if i + 1 >= 10 else 18, y, px, colours["gutter"], font)
        draw_code(page, line, 56, y, px, advance, colours, font)
    return "en", font


def logs(page, rng):
    font = rng.choice(pool(MONO))
    terminal = rng.random() < 0.6
    ink = "#d8dce2" if terminal else "#303030"
    page.rect(0, 0, page.size[0] / page.ratio, page.size[1] / page.ratio, "#1b1d22" if terminal else "#ffffff")
    px = rng.choice([10, 11, 12, 13])
    levels = {"INFO": "#8ae234" if terminal else "#2e7d32", "WARN": "#fce94f" if terminal else "#b26a00",
              "ERROR": "#ef2929" if terminal else "#c62828", "DEBUG": "#729fcf" if terminal else "#1565c0"}
    advance = px * 0.602
    y = 22
    for i in range(rng.randint(14, 20)):
        if terminal and i % 6 == 0:
            prompt = f"user@{rng.choice(CITIES).lower()}:~$ "
            command = rng.choice(["ls -la", "git status", "make -j 3", "tail -f app.log", "df -h"])
            page.text(prompt, 10, y, px, "#8ae234", font)
            page.text(command, 10 + len(prompt) * advance, y, px, ink, font)
        else:
            stamp = f"10:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}.{rng.randint(0, 999):03d}"
            level = rng.choice(list(levels))
            message = f"{rng.choice(WORDS)} {rng.choice(WORDS)} {rng.randint(1, 9999)} done in {rng.randint(1, 900)} ms"
            page.text(stamp, 10, y, px, ink, font)
            page.text(level, 10 + 14 * advance, y, px, levels[level], font)
            page.text(message, 10 + 20 * advance, y, px, ink, font)
        y += px + 7
    return "en", font


def table(page, rng, sizes=(10, 11, 12, 13)):
    font = rng.choice(pool(LATIN_SANS))
    px = rng.choice(sizes)
    pitch = px + 14
    header = ["#", rng.choice(["Name", "City", "Owner"]), "Qty", "Price", "Status", "Updated"]
    columns = [12, 52, 230, 300, 400, 500]
    width = page.size[0] / page.ratio
    page.rect(0, 0, width, pitch, "#f2f3f5")
    for c, title in enumerate(header):
        page.text(title, columns[c], pitch - 9, px, "#333333", font)
    for r in range(rng.randint(12, 17)):
        top = (r + 1) * pitch
        if r % 2:
            page.rect(0, top, width, pitch, "#f8f9fb")
        page.line(0, top, width, top, "#dddddd")
        cells = [str(r + 1), rng.choice(NAMES + CITIES), str(rng.randint(1, 99)),
                 f"{rng.randint(1, 999)}.{rng.randint(0, 99):02d}", rng.choice(["Paid", "Open", "Late", "Sent"]),
                 f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"]
        for c, cell in enumerate(cells):
            page.text(cell, columns[c], top + pitch - 9, px, "#222222", font)
    for x in columns[1:]:
        page.line(x - 8, 0, x - 8, page.size[1] / page.ratio, "#dddddd")
    return "en", font


def documents(page, rng):
    font = rng.choice(pool(LATIN_SERIF + LATIN_SANS))
    y = 20
    for _ in range(rng.randint(3, 5)):
        px = rng.choice([10, 12, 14, 16, 20])
        heading = rng.random() < 0.4
        if heading:
            size = rng.choice([24, 32])
            y += size + 8
            page.text(phrase(rng, 2, 4), 24, y, size, "#111111", font)
        for _ in range(rng.randint(2, 4)):
            y += px + 8
            line = " ".join(rng.choice(WORDS) for _ in range(int(700 / (px * 0.6 * 7))))
            page.text(line.capitalize() + ".", 24, y, px, "#333333", font)
        y += 12
        if y > 560:
            break
    return "en", font


def chinese(page, rng):
    traditional = rng.random() < 0.4
    font = cjk("TC" if traditional else "SC", rng, serif=rng.random() < 0.25)
    lines = rng.sample(CHINESE_TRADITIONAL if traditional else CHINESE_SIMPLIFIED, rng.randint(5, 8))
    px = rng.choice([14, 15, 16, 18, 20, 24])
    for i, line in enumerate(lines):
        page.text(line, 24, 40 + i * (px + 14), px, "#222222", font)
    return ("zh-Hant" if traditional else "zh-Hans"), font


def chinese_in(traditional, language):
    """Paragraphs of one script read in the interface of the other: the
    interface says what the user writes, not what the page shows."""
    def make(page, rng):
        font = cjk("TC" if traditional else "SC", rng, serif=rng.random() < 0.25)
        lines = rng.sample(CHINESE_TRADITIONAL if traditional else CHINESE_SIMPLIFIED, rng.randint(3, 7))
        px = rng.choice([14, 16, 18, 20, 24, 28])
        for i, line in enumerate(lines):
            page.text(line, 24, 40 + i * (px + 14), px, "#222222", font)
        return language, font
    return make


# Lines that end in a character after a run of them, with no stop after it.
ENDING_SIMPLIFIED = ["今天下午三点开会", "明天上午十点见", "请把文件发给我", "会议改到周五下午", "这个问题已经解决",
                     "新版本已经上线", "截图已保存到桌面", "下载完成请查看"]
ENDING_TRADITIONAL = ["今天下午三點開會", "明天上午十點見", "請把檔案傳給我", "會議改到週五下午", "這個問題已經解決",
                      "新版本已經上線", "截圖已儲存到桌面", "下載完成請查看"]


def chinese_endings(page, rng):
    """Lines of Chinese in either script that end in a character, not a
    stop, beside a Latin line or two, read in every interface language."""
    traditional = rng.random() < 0.4
    han = cjk("TC" if traditional else "SC", rng)
    latin = rng.choice(pool(LATIN_SANS))
    px = rng.choice([16, 20, 24, 32, 40])
    y = 20
    for i in range(rng.randint(3, 5)):
        y += px * 2
        if i % 2 == 0:
            page.text(rng.choice(ENDING_TRADITIONAL if traditional else ENDING_SIMPLIFIED), 40, y, px, "#111111", han)
        else:
            page.text(f"{phrase(rng, 2, 3)} {rng.randint(10, 99)}:{rng.randint(10, 59)}", 40, y, px, "#111111", latin)
    return None, han


def chinese_lines(page, rng):
    """A line or two of Chinese in either script, as a message or a caption
    shows them, read in every interface language in turn: too few lines to
    tell the script by their number."""
    traditional = rng.random() < 0.4
    font = cjk("TC" if traditional else "SC", rng)
    px = rng.choice([16, 20, 24, 28, 36])
    for i, line in enumerate(rng.sample(CHINESE_TRADITIONAL if traditional else CHINESE_SIMPLIFIED, rng.randint(1, 2))):
        page.text(line, 24, 24 + px + i * (px * 2), px, "#222222", font)
    return None, font


def japanese_ui(page, rng):
    font = cjk("JP", rng)
    colours = DARK if rng.random() < 0.5 else LIGHT
    px = rng.choice([12, 13, 14, 15])
    words = rng.sample(JAPANESE_UI, 12)
    settings_window(page, rng, colours, font, px, words[:4],
                    [(words[4], rng.choice(["山田 花子", "スクリーンショット 3", "5 分後", "PNG 画像"])),
                     (words[5], rng.choice(JAPANESE[:9]))],
                    words[6], [words[7], words[8]])
    return "ja", font


def korean_beside(page, rng):
    px = rng.choice([14, 16, 18, 20, 24])
    sources = [(KOREAN, "KR"), (CHINESE_SIMPLIFIED, "SC"), (JAPANESE, "JP"), (CHINESE_TRADITIONAL, "TC")]
    fonts = []
    for i in range(6):
        texts, script = sources[i % 4] if i < 4 else rng.choice(sources[:3])
        font = cjk(script, rng)
        fonts.append(font)
        page.text(rng.choice(texts), 24, 44 + i * (px + 18), px, "#202020", font)
    return None, fonts[0]


def mixed_ui(page, rng):
    font = cjk("SC", rng)
    colours = DARK if rng.random() < 0.5 else LIGHT
    px = rng.choice([12, 13, 14, 15])
    words = rng.sample(CHINESE_UI, 10)
    settings_window(page, rng, colours, font, px,
                    [words[0], f"{words[1]} {phrase(rng, 1, 1)}", words[2], f"{words[3]} Vorlane"],
                    [(words[4], f"PNG（{rng.choice(['无损', '压缩'])}）"), (words[5], f"{rng.randint(800, 4000)} px"),
                     (words[6], f"{words[1]} 2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}.png")],
                    words[7], [words[8], words[9]])
    return "zh-Hans", font


ICON_FILLS = ["#8e8e93", "#0a84ff", "#ff3b30", "#34c759", "#ff9500", "#5856d6", "#af52de", "#30b0c7"]


def icon_settings(page, rng, colours, font, px, labels, values):
    """A settings page whose sidebar and rows have icons beside their labels,
    rows of a label, a value, a switch or a chevron, and lines between rows."""
    w = page.size[0] / page.ratio
    h = page.size[1] / page.ratio
    page.rect(0, 0, w, h, colours["window"])
    page.rect(0, 0, w, 30, colours["bar"])
    for i, colour in enumerate(["#ff5f57", "#febc2e", "#28c840"]):
        page.circle(16 + i * 20, 15, 6, colour)
    title = labels[0]
    page.text(title, w / 2 - width_of(title, 13) / 2, 20, 13, colours["ink"], font)
    page.rect(0, 30, 200, h - 30, colours["side"])
    pitch = px + 18
    for i, label in enumerate(labels[1:6]):
        top = 44 + i * pitch
        page.icon(rng.randrange(5), 14, top, px + 6, rng.choice(ICON_FILLS), "#ffffff")
        page.text(label, 22 + px + 6, top + px + 1, px, colours["ink"], font)
    pitch = px + 26
    page.rect(220, 44, w - 240, pitch * 5, colours["field"], 10)
    for i, label in enumerate(labels[6:11]):
        top = 44 + i * pitch
        if i:
            page.line(228 + px + 16, top, w - 28, top, colours["bar"])
        icon_top = top + (pitch - px - 6) / 2
        page.icon(rng.randrange(5), 230, icon_top, px + 6, rng.choice(ICON_FILLS), "#ffffff")
        baseline = top + pitch / 2 + px * 0.38
        page.text(label, 240 + px + 12, baseline, px, colours["ink"], font)
        shape = rng.randrange(3)
        if shape == 0:
            page.toggle(w - 80, top + (pitch - 20) / 2, rng.random() < 0.5, colours)
        else:
            value = rng.choice(values)
            right = w - (48 if shape == 1 else 32)
            page.text(value, right - width_of(value, px) * 0.9, baseline, px, colours["second"], font)
            if shape == 1:
                page.chevron(w - 38, top + pitch / 2, colours["second"])


def korean_icons(dark, sizes=(12, 13, 14, 15)):
    def make(page, rng):
        font = cjk("KR", rng)
        px = rng.choice(sizes)
        icon_settings(page, rng, DARK if dark else LIGHT, font, px, rng.sample(KOREAN_UI, 11), KOREAN_VALUES)
        return "ko", font
    return make


def korean_forms(page, rng):
    """A Korean settings form whose rows hold icons, switches and values, and
    whose labels mix Hangul with the Latin names of what they set."""
    font = cjk("KR", rng)
    px = rng.choice([12, 13, 14, 15])
    labels = rng.sample(KOREAN_LATIN_UI, 6) + rng.sample(KOREAN_UI, 5)
    rng.shuffle(labels)
    icon_settings(page, rng, DARK if rng.random() < 0.5 else LIGHT, font, px, labels, KOREAN_LATIN_VALUES)
    return "ko", font


def traditional_icons(page, rng):
    font = cjk("TC", rng)
    px = rng.choice([12, 13, 14, 15])
    icon_settings(page, rng, DARK if rng.random() < 0.5 else LIGHT, font, px, rng.sample(TRADITIONAL_UI, 11),
                  TRADITIONAL_VALUES)
    return "zh-Hant", font


def small_ui(dark):
    """A settings window of 11-pixel text, in a light or a dark theme."""
    def make(page, rng):
        colours = DARK if dark else LIGHT
        font = rng.choice(pool(LATIN_SANS))
        sidebar = [phrase(rng, 1, 2) for _ in range(rng.randint(5, 7))]
        form = [(phrase(rng, 1, 2), rng.choice([rng.choice(NAMES), f"{rng.randint(2, 99)} {rng.choice(WORDS)}",
                                                 f"{rng.randint(10, 4000)} px", f"{rng.choice(WORDS)}@example.com",
                                                 f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"]))
                for _ in range(rng.randint(5, 8))]
        settings_window(page, rng, colours, font, 11, sidebar, form, phrase(rng, 1, 1),
                        [phrase(rng, 1, 1), phrase(rng, 1, 1)])
        return "en", font
    return make


def editor(page, rng, sizes=(12, 13, 14)):
    """An editor scrolled down a file: a tab bar, right-aligned line numbers
    of two or three digits in a gutter, a rule, and the current line lit."""
    font = rng.choice(pool(MONO))
    dark = rng.random() < 0.5
    colours = (dict(plain="#d4d4d4", keyword="#569cd6", number="#b5cea8", string="#ce9178", comment="#6a9955",
                    gutter="#858585", panel="#1e1e1e", paper="#1e1e1e", tabs="#252526", current="#2a2d2e",
                    rule="#404040", tab="#ffffff") if dark else
               dict(plain="#24292e", keyword="#d73a49", number="#005cc5", string="#032f62", comment="#6a737d",
                    gutter="#6e7781", panel="#ffffff", paper="#ffffff", tabs="#f3f3f3", current="#f5f8ff",
                    rule="#e1e4e8", tab="#333333"))
    w = page.size[0] / page.ratio
    h = page.size[1] / page.ratio
    page.rect(0, 0, w, h, colours["paper"])
    page.rect(0, 0, w, 30, colours["tabs"])
    x = 12
    for _ in range(rng.randint(2, 3)):
        name = f"{rng.choice(WORDS)}_{rng.choice(WORDS)}.{rng.choice(['py', 'cpp', 'rs', 'ts'])}"
        page.text(name, x, 20, 12, colours["tab"], font)
        x += width_of(name, 12, mono=True) + 28
    px = rng.choice(sizes)
    pitch = px + 7
    advance = px * 0.602
    first = rng.randint(1, 480)
    digits = len(str(first + 20))
    gutter = 16 + digits * advance + 14
    page.line(gutter, 30, gutter, h, colours["rule"])
    lines = code_lines(rng)
    current = rng.randrange(len(lines))
    for i, line in enumerate(lines):
        y = 52 + i * pitch
        if i == current:
            page.rect(gutter + 1, y - px - 3, w - gutter - 1, pitch, colours["current"])
        number = str(first + i)
        page.text(number, 12 + (digits - len(number)) * advance, y, px, colours["gutter"], font)
        draw_code(page, line, gutter + 12, y, px, advance, colours, font)
    return "en", font


THEMES = [
    dict(plain="#d4d4d4", keyword="#569cd6", number="#b5cea8", string="#ce9178", comment="#6a9955",
         gutter="#858585", side="#252526", paper="#1e1e1e", tabs="#2d2d2d", current="#2a2d2e", rule="#404040",
         tab="#ffffff", tree="#cccccc"),
    dict(plain="#f8f8f2", keyword="#f92672", number="#ae81ff", string="#e6db74", comment="#75715e",
         gutter="#90908a", side="#1e1f1c", paper="#272822", tabs="#1e1f1c", current="#3e3d32", rule="#464741",
         tab="#f8f8f2", tree="#d0d0c8"),
    dict(plain="#24292e", keyword="#d73a49", number="#005cc5", string="#032f62", comment="#6a737d",
         gutter="#6e7781", side="#f6f8fa", paper="#ffffff", tabs="#f3f3f3", current="#f5f8ff", rule="#e1e4e8",
         tab="#333333", tree="#24292e"),
]


def code_editor(page, rng):
    """An editor window as a developer captures it: a tree of files beside
    the code, a tab bar, right-aligned line numbers in a gutter and syntax
    colours, in a dark theme twice as often as a light one, 11 to 14 pixels."""
    font = rng.choice(pool(MONO))
    colours = rng.choice(THEMES)
    w = page.size[0] / page.ratio
    h = page.size[1] / page.ratio
    page.rect(0, 0, w, h, colours["paper"])
    tree = 150
    page.rect(0, 0, tree, h, colours["side"])
    for i in range(rng.randint(6, 10)):
        name = f"{rng.choice(WORDS)}.{rng.choice(['py', 'cpp', 'h', 'rs', 'ts'])}"
        page.text(name, 14 + 10 * (i % 3 == 2), 48 + i * 20, 12, colours["tree"], font)
    page.rect(tree, 0, w - tree, 30, colours["tabs"])
    name = f"{rng.choice(WORDS)}_{rng.choice(WORDS)}.py"
    page.text(name, tree + 14, 20, 12, colours["tab"], font)
    px = rng.choice([11, 12, 13, 14])
    pitch = px + 7
    advance = px * 0.602
    first = rng.randint(1, 900)
    digits = len(str(first + 20))
    gutter = tree + 14 + digits * advance + 12
    lines = code_lines(rng)
    current = rng.randrange(len(lines))
    for i, line in enumerate(lines):
        y = 52 + i * pitch
        if i == current:
            page.rect(gutter, y - px - 3, w - gutter, pitch, colours["current"])
        number = str(first + i)
        page.text(number, tree + 12 + (digits - len(number)) * advance, y, px, colours["gutter"], font)
        draw_code(page, line, gutter + 10, y, px, advance, colours, font)
    return "en", font


NOTES = ["Check this", "Fix!", "wrong total", "see here", "重要", "请确认", "這裡", "OK?", "v2", "改这里"]


def marked(page, rng):
    """A page the user marked before reading it: lines of Latin text and of
    Chinese in either script, rectangles, ellipses and arrows drawn across
    some of them, and a text mark or two typed in the margin. The marks are
    the edit's, listed for the reader to draw as the editor does; a text
    mark's text is read as the page's own."""
    latin = rng.choice(pool(LATIN_SANS))
    traditional = rng.random() < 0.4
    han = cjk("TC" if traditional else "SC", rng)
    w = page.size[0] / page.ratio
    rows = []
    y = 40
    for i in range(rng.randint(5, 7)):
        px = rng.choice([16, 18, 20, 24, 28])
        if i % 3 == 1:
            text, font = rng.choice(CHINESE_TRADITIONAL if traditional else CHINESE_SIMPLIFIED), han
        else:
            text, font = f"{phrase(rng, 2, 4)} {rng.randint(1, 9999)}", latin
        y += px + 22
        page.text(text, 40, y, px, "#1d1d1f", font)
        rows.append((40, y - px, width_of(text, px) * 0.85, px * 1.3))
    colours = [(1, 0.23, 0.19), (1, 0.58, 0), (0.04, 0.52, 1), (0.2, 0.78, 0.35)]
    for row in rng.sample(rows, min(len(rows), rng.randint(2, 3))):
        x, top, width, height = row
        colour = rng.choice(colours)
        shape = rng.randrange(3)
        line_width = rng.choice([3, 4, 6])
        if shape == 0:
            left = x + rng.uniform(-12, width * 0.3)
            page.marks.append(dict(kind="rectangle", rect=[left, top - 10, rng.uniform(width * 0.3, width * 0.9),
                                                           height + 20], colour=colour, width=line_width))
        elif shape == 1:
            page.marks.append(dict(kind="ellipse", rect=[x - 20, top - 14, width + 40, height + 28],
                                   colour=colour, width=line_width))
        else:
            start = [x + width + rng.uniform(40, 120), top - rng.uniform(20, 50)]
            end = [x + width * rng.uniform(0.3, 0.8), top + height / 2]
            page.marks.append(dict(kind="arrow", start=start, end=end, colour=colour, width=line_width))
    notes = rng.randint(1, 2)
    for index, note in enumerate(rng.sample(NOTES, notes)):
        size = rng.choice([20, 24, 28])
        left = max(row[0] + row[2] for row in rows) + 60
        if left + width_of(note, size) > w:
            left = w - width_of(note, size) - 10
        # One above the other, apart.
        band = (y - 40) / notes
        top = 40 + index * band + rng.uniform(0, max(0, band - size * 1.8))
        page.marks.append(dict(kind="text", rect=[left, top, width_of(note, size) + 20, size * 1.6],
                               colour=rng.choice(colours), width=4, text=note, fontSize=size))
        page.texts.append(note)
    return None, latin


def annotated(page, rng):
    """A page another program annotated before it was captured: the marked
    page's lines with its rectangles, ellipses and arrows drawn into the
    pixels, not listed as the edit's marks."""
    _, latin = marked(page, rng)
    r = page.ratio
    for mark in page.marks:
        colour = "#%02x%02x%02x" % tuple(round(c * 255) for c in mark["colour"])
        width = str(mark["width"] * r)
        if mark["kind"] == "rectangle" or mark["kind"] == "ellipse":
            x, y, w, h = mark["rect"]
            shape = (f"rectangle {x * r},{y * r} {(x + w) * r},{(y + h) * r}" if mark["kind"] == "rectangle" else
                     f"ellipse {(x + w / 2) * r},{(y + h / 2) * r} {w / 2 * r},{h / 2 * r} 0,360")
            page.args += ["-stroke", colour, "-strokewidth", width, "-fill", "none", "-draw", shape]
        elif mark["kind"] == "arrow":
            (x0, y0), (x1, y1) = mark["start"], mark["end"]
            page.args += ["-stroke", colour, "-strokewidth", width, "-fill", "none",
                          "-draw", f"line {x0 * r},{y0 * r} {x1 * r},{y1 * r}"]
    # The notes were text marks; another program's notes are not what is read here.
    notes = [mark["text"] for mark in page.marks if mark["kind"] == "text"]
    page.texts = [text for text in page.texts if text not in notes]
    page.marks = []
    return None, latin


def small_text(page, rng):
    """A list pane of 11-pixel rows, as a mail or file list draws them."""
    font = rng.choice(pool(LATIN_SANS + LATIN_SERIF[:1]))
    colours = DARK if rng.random() < 0.5 else LIGHT
    width = page.size[0] / page.ratio
    page.rect(0, 0, width, page.size[1] / page.ratio, colours["window"])
    page.rect(0, 0, width, 24, colours["bar"])
    page.text(phrase(rng, 1, 2), 12, 16, 11, colours["ink"], font)
    for row in range(rng.randint(12, 16)):
        y = 44 + row * 24
        if row % 2:
            page.rect(0, y - 16, width, 24, colours["side"])
        page.text(rng.choice(NAMES), 12, y, 11, colours["ink"], font)
        page.text(phrase(rng, 2, 5), 150, y, 11, colours["ink"], font)
        page.text(f"{rng.randint(1, 28)} {rng.choice(['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun'])} "
                  f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}", 480, y, 11, colours["second"], font)
    return "en", font


def sparse_4k(page, rng):
    """A capture of a few large lines, one or two of them Chinese in either
    script, read in every interface language in turn."""
    latin = rng.choice(pool(LATIN_SANS))
    traditional = rng.random() < 0.4
    han = cjk("TC" if traditional else "SC", rng)
    page.rect(2400 / page.ratio, 600 / page.ratio, 900 / page.ratio, 500 / page.ratio, "#1e5bd8")
    y = 200
    fonts = [latin]
    for i in range(rng.randint(3, 6)):
        px = rng.choice([24, 28, 36, 48]) / (1 if page.ratio == 1 else 1)
        if i % 3 == 2:
            text, font = rng.choice(CHINESE_TRADITIONAL if traditional else CHINESE_SIMPLIFIED), han
        else:
            text, font = f"{phrase(rng, 2, 4)} {rng.randint(1, 9999)}", latin
        fonts.append(font)
        y += px * 3
        page.text(text, rng.randint(100, 500), y, px, "#111111", font)
    return None, latin


KINDS = [
    ("light UI", *latin_ui(False)),
    ("dark UI", *latin_ui(True)),
    ("coloured panels", coloured, (820, 480), "#ffffff"),
    ("code", code, (760, 400), "#fbfbfb"),
    ("logs and terminals", logs, (760, 460), "#1b1d22"),
    ("dense table", table, (640, 480), "#ffffff"),
    ("documents", documents, (760, 600), "#ffffff"),
    ("Chinese paragraphs", chinese, (600, 300), "#fafafa"),
    ("Chinese lines in every interface", chinese_lines, (720, 200), "#ffffff"),
    ("Japanese UI", japanese_ui, (820, 470), "#f6f6f7"),
    ("Korean beside Chinese and Japanese", korean_beside, (640, 300), "#ffffff"),
    ("mixed Latin and Chinese UI", mixed_ui, (820, 470), "#f6f6f7"),
    ("11-pixel lists", small_text, (600, 440), "#f6f6f7"),
    ("sparse 4K", sparse_4k, (3840, 2160), "#ffffff"),
    ("editor with line numbers", editor, (760, 420), "#ffffff"),
    ("Korean settings with icons", korean_icons(False), (820, 430), "#f6f6f7"),
    ("Korean settings with icons, dark", korean_icons(True), (820, 430), "#1e1e20"),
    ("Traditional Chinese settings with icons", traditional_icons, (820, 430), "#f6f6f7"),
    ("11-pixel settings, light", small_ui(False), (820, 470), "#f6f6f7"),
    ("11-pixel settings, dark", small_ui(True), (820, 470), "#1e1e20"),
    ("marked pages", marked, (1000, 560), "#ffffff"),
    # What the recognition of the editor's button still lost: the script of a
    # page told by the interface rather than the page, strokes of another
    # program in the pixels, a line's last character, and more of the kinds
    # where the command read better (gutter numbers, 11-pixel text, icons).
    ("Simplified Chinese in a Traditional interface", chinese_in(False, "zh-Hant"), (600, 300), "#fafafa"),
    ("Traditional Chinese in a Simplified interface", chinese_in(True, "zh-Hans"), (600, 300), "#fafafa"),
    ("annotated in the pixels", annotated, (1000, 560), "#ffffff"),
    ("Chinese lines ending in a character", chinese_endings, (760, 300), "#ffffff"),
    ("editor with line numbers, 11 pixels", lambda page, rng: editor(page, rng, (11,)), (760, 420), "#ffffff"),
    ("11-pixel table", lambda page, rng: table(page, rng, (11,)), (640, 480), "#ffffff"),
    ("Korean settings with icons, large", korean_icons(False, (16, 17, 18)), (820, 520), "#f6f6f7"),
    # The two kinds the pages kept apart still read worse than the command:
    # code in editors, and Korean forms with icons and Latin names.
    ("code in editors with a file tree", code_editor, (900, 420), "#1e1e1e"),
    ("Korean forms with Latin names", korean_forms, (820, 430), "#f6f6f7"),
]
# Pages of the Korean, Chinese lines, sparse 4K, marked and annotated kinds are read with each of these
# interface languages in turn.
ROTATING_LANGUAGES = ["ko", "en", "ja", "zh-Hans", "zh-Hant"] * 2


def scaled(mark, ratio):
    """A mark in the page's pixels."""
    mark = dict(mark)
    for key in ("rect", "start", "end"):
        if key in mark:
            mark[key] = [round(value * ratio, 1) for value in mark[key]]
    for key in ("width", "fontSize"):
        if key in mark:
            mark[key] = mark[key] * ratio
    return mark


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    number = 0
    for kind, make, size, background in KINDS:
        variants = [("tuning", v, f"{kind} {v}") for v in range(TUNING_PAGES)]
        variants += [("checking", v, f"{kind} check {v}") for v in range(CHECKING_PAGES)]
        for half, variant, name in variants:
            rng = random.Random(name)
            ratio = 1 if variant % 2 == 0 else 2
            if kind == "sparse 4K":
                # A 4K capture either way: at 2x its text is drawn twice as large.
                size = (3840 // ratio, 2160 // ratio)
            page = Page(name, size[0], size[1], ratio, background)
            language, font = make(page, rng)
            if language is None:
                language = ROTATING_LANGUAGES[variant]
            number += 1
            stem = os.path.join(folder, f"{number:03d}")
            page.save(stem + ".png")
            with open(stem + ".json", "w", encoding="utf-8") as manifest:
                json.dump({"name": name, "kind": kind, "half": half,
                           "language": language, "ratio": ratio, "fonts": sorted(page.fonts),
                           "texts": page.texts, "marks": [scaled(mark, ratio) for mark in page.marks]},
                          manifest, ensure_ascii=False, indent=1)
    print(f"make_ocr_corpus: {number} pages in {folder}", file=sys.stderr)


if __name__ == "__main__":
    main()
