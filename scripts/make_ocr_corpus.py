#!/usr/bin/env python3
"""Draws the screenshot-like pages the text recognition benchmark reads.

    scripts/make_ocr_corpus.py FOLDER

Writes FOLDER/NNN.png and FOLDER/NNN.json (kind, half, interface language,
pixel ratio, font, and every text drawn), drawn by ImageMagick with the fonts
of the Debian packages scripts/setup.sh installs. The same script on the same
fonts makes the same pages: every choice comes from a generator seeded by the
page's name. Each kind has ten pages, 1x and 2x in turn; the first five are
the tuning half and the last five the checking half, split once here by the
page's number, alike for every kind.

A family that is not installed is left out of its pool and named on standard
error; a pool left empty is an error.
"""

import json
import os
import random
import subprocess
import sys

PAGES_PER_KIND = 10
TUNING = 5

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

    def text(self, text, x, y, pixels, ink, font):
        """`y` is the baseline, in points, as every size is."""
        if not text.strip():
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
        column = 0
        for text, kind in tokens(line):
            if kind == "plain" and text in KEYWORDS:
                kind = "keyword"
            elif kind == "plain" and text.isdigit():
                kind = "number"
            page.text(text, 56 + column * advance, y, px, colours[kind], font)
            column += len(text)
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


def table(page, rng):
    font = rng.choice(pool(LATIN_SANS))
    px = rng.choice([10, 11, 12, 13])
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
]
# Pages of the Korean, Chinese lines and sparse 4K kinds are read with each of these interface
# languages in turn.
ROTATING_LANGUAGES = ["ko", "en", "ja", "zh-Hans", "zh-Hant"] * 2


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    number = 0
    for kind, make, size, background in KINDS:
        for variant in range(PAGES_PER_KIND):
            name = f"{kind} {variant}"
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
                json.dump({"name": name, "kind": kind, "half": "tuning" if variant < TUNING else "checking",
                           "language": language, "ratio": ratio, "fonts": sorted(page.fonts),
                           "texts": page.texts}, manifest, ensure_ascii=False, indent=1)
    print(f"make_ocr_corpus: {number} pages in {folder}", file=sys.stderr)


if __name__ == "__main__":
    main()
