/*
 * Shows the real batch panel over a session and drives it as a user does, with clicks, keys,
 * resizing and accessibility calls, then holds widgets and session against each other. Widgets are
 * mostly found by their accessible name, so finding one also proves its current title. Pending
 * events are processed after a step before the widgets are read, because layout and updates may
 * wait for the event loop. The later tests measure drawn colours and compare computed widths with
 * those the widgets ask for.
 */
#include "BatchFixture.h"
#include "ContrastRatio.h"

#include "Batch/BatchActionBar.h"
#include "Batch/BatchOutputForm.h"
#include "Batch/BatchPanelMetrics.h"
#include "Batch/BatchPanelParts.h"
#include "Batch/BatchPanelView.h"
#include "DragOut/FileDragView.h"
#include "Localization/TextTable.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"
#include "Widgets/SymbolIcon.h"
#include "Windows/SymbolView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using BatchPanelModel::Layout;

namespace {

// Gives the first child of the wanted type with this accessible name, or null. Hidden widgets are
// found too, so a test that needs a visible one has to check that itself.
template <typename Widget>
Widget* named(QWidget& root, const QString& name) {
    for (Widget* widget : root.findChildren<Widget*>()) {
        if (widget->accessibleName() == name) {
            return widget;
        }
    }
    return nullptr;
}

// The panel on a controller with two images, the first focused; its editor
// is a stand-in that remembers which image it was made for.
struct PanelFixture : BatchFixture {
    // Images and focus are set before the panel exists, so its first editor is made for the first
    // image and the list of editors starts with that one entry.
    PanelFixture() {
        a = image(u"a.png"_s);
        b = image(u"b.png"_s);
        controller().presentBatchPanel();
        controller().focusDocumentInBatch(a->id());
        panel = std::make_unique<BatchPanelView>(
            session(), controller(), [this](QWidget* parent, const std::shared_ptr<ImageDocument>& document) {
                editorsMadeFor.append(document->id());
                return new QWidget(parent);
            });
        // 1100 is the smallest width that still shows the columns side by side, so one pixel less
        // is enough to change the layout.
        panel->resize(1100, 700);
        panel->show();
        QApplication::processEvents();
    }

    void settle() { QApplication::processEvents(); }

    std::shared_ptr<ImageDocument> a;
    std::shared_ptr<ImageDocument> b;
    QList<QUuid> editorsMadeFor;
    // Declared last and so destroyed first, while the session and the controller it refers to,
    // which belong to the base, still exist.
    std::unique_ptr<BatchPanelView> panel;
};

}  // namespace

TEST(BatchPanelView, sideBySideFrom1100AndBehindASwitchBelow) {
    PanelFixture f;
    EXPECT_EQ(f.panel->layout(), Layout::sideBySide);
    QWidget* switcher = nullptr;
    // The search also finds hidden children, so the switch is picked up before it shows and the
    // same widget can be watched appearing at 1099.
    for (QWidget* widget : f.panel->findChildren<QWidget*>()) {
        if (widget->accessibleName() == u"批量工作区"_s && widget != f.panel.get()) {
            switcher = widget;
        }
    }
    ASSERT_NE(switcher, nullptr);
    EXPECT_FALSE(switcher->isVisible());
    ASSERT_EQ(f.editorsMadeFor, QList<QUuid> {f.a->id()});

    f.panel->resize(1099, 700);
    f.settle();
    EXPECT_EQ(f.panel->layout(), Layout::narrowControls);
    EXPECT_TRUE(switcher->isVisible());

    // In the narrow layout a row focuses its image and switches to the editor.
    auto* row = named<QPushButton>(*f.panel, u"b.png"_s);
    ASSERT_NE(row, nullptr);
    row->click();
    f.settle();
    EXPECT_EQ(f.controller().selected, f.b);
    EXPECT_EQ(f.panel->layout(), Layout::narrowEditing);
    // Going from 1100 to 1099 made no new editor. Only the change of the focused image did.
    EXPECT_EQ(f.editorsMadeFor, (QList<QUuid> {f.a->id(), f.b->id()}));

    f.panel->resize(1200, 700);
    f.settle();
    // The wide layout comes back although the row's click had switched the narrow one to editing.
    EXPECT_EQ(f.panel->layout(), Layout::sideBySide);
}

TEST(BatchPanelView, processingFillsTheResultsAndOnlyTypingThrowsThemAway) {
    PanelFixture f;
    // The title carries the number of selected images, so finding the button also shows that both
    // images start out selected.
    auto* process = named<QAbstractButton>(*f.panel, u"处理 2 张"_s);
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->isEnabled());
    process->click();
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
    f.settle();
    ASSERT_EQ(f.session().successfulURLs().size(), 2);
    auto* drag = f.panel->findChild<FileDragView*>();
    ASSERT_NE(drag, nullptr);
    // The drag area has to offer the session's own copies in the same order, not merely the right
    // number of them.
    EXPECT_EQ(drag->surface().urls, f.session().successfulURLs());
    EXPECT_EQ(drag->surface().label, std::optional(u"拖出 2 张"_s));
    EXPECT_TRUE(drag->isEnabled());

    // Filling the fields again, as a rebuilt form does, keeps the results.
    f.panel->resize(1000, 700);
    f.settle();
    f.panel->resize(1100, 700);
    f.settle();
    EXPECT_EQ(f.session().rows().size(), 2u);

    auto* width = named<QLineEdit>(*f.panel, u"批量最大宽度"_s);
    ASSERT_NE(width, nullptr);
    width->setFocus();
    // The digit lands behind the 1600 already in the field and makes 16000, still a valid width.
    // The rows therefore go because something was typed, not because the settings became invalid.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, u"0"_s);
    QApplication::sendEvent(width, &key);
    f.settle();
    EXPECT_EQ(f.session().maximumWidth(), u"16000"_s);
    EXPECT_TRUE(f.session().rows().empty());
    EXPECT_EQ(f.session().notice(), u"输入或规格已变更，请重新处理。"_s);
    // The same drag widget as before: the panel updates it when the results go and does not leave
    // old copies on offer.
    EXPECT_FALSE(drag->isEnabled());
}

TEST(BatchPanelView, aValueSetWholeByAssistiveTechnologyReachesTheSessionAsTypingDoes) {
    PanelFixture f;
    f.settle();
    struct Case {
        const char* field;
        QString name;
        // Reads the field's value back from the session, so one loop can check both fields.
        std::function<QString(BatchSession&)> held;
    };
    const std::vector<Case> cases = {
        {"width", u"批量最大宽度"_s, [](BatchSession& s) { return s.maximumWidth(); }},
        {"limit", u"批量每张文件上限"_s, [](BatchSession& s) { return s.limitKB(); }},
    };
    for (const Case& c : cases) {
        auto* field = named<QLineEdit>(*f.panel, c.name);
        ASSERT_NE(field, nullptr) << c.field;
        // As a screen reader's "set text" arrives: the text changes, no key is typed.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        // Not every accessible object offers editable text, so both pointers are checked before
        // the text is replaced.
        ASSERT_TRUE(accessible && accessible->editableTextInterface()) << c.field;
        // The range from 0 to the character count covers the whole old text, so the field ends
        // with 800 alone and not with 800 joined to what it held.
        accessible->editableTextInterface()->replaceText(0, accessible->textInterface()->characterCount(), u"800"_s);
        f.settle();
        EXPECT_EQ(field->text(), u"800"_s) << c.field;
        // Checked apart from the field's own text, since the field could show 800 while the
        // session still held the old value.
        EXPECT_EQ(c.held(f.session()), u"800"_s) << c.field;
    }
}

TEST(BatchPanelView, checkBoxesSelectAndTheFormFollowsTheSelection) {
    PanelFixture f;
    auto* check = named<QCheckBox>(*f.panel, u"参与批量导出：a.png"_s);
    ASSERT_NE(check, nullptr);
    // Images start out selected, so this first click takes a.png out of the batch.
    check->click();
    f.settle();
    EXPECT_FALSE(f.session().entries()[0].selected);
    // The button is looked up under its new title, which proves that the count went from 2 to 1.
    EXPECT_NE(named<QAbstractButton>(*f.panel, u"处理 1 张"_s), nullptr);
    // With one of two images selected, the button offers to select all. Once both are selected,
    // its title turns to the opposite.
    auto* all = named<QAbstractButton>(*f.panel, u"全选"_s);
    ASSERT_NE(all, nullptr);
    all->click();
    f.settle();
    EXPECT_EQ(f.session().selectedCount(), 2);
    EXPECT_NE(named<QAbstractButton>(*f.panel, u"取消全选"_s), nullptr);
}

TEST(BatchPanelView, withNoImagesTheEditorColumnInvitesToAddAndNothingCanBeDone) {
    // The plain fixture is used here because PanelFixture adds two images of its own.
    BatchFixture f;
    f.controller().presentBatchPanel();
    BatchPanelView panel(f.session(), f.controller(), [](QWidget* parent, const std::shared_ptr<ImageDocument>&) {
        return new QWidget(parent);
    });
    panel.resize(1100, 700);
    panel.show();
    QApplication::processEvents();

    EXPECT_EQ(panel.editor(), nullptr);
    SymbolView* picture = nullptr;
    // Only a visible symbol counts, as one of the same name in a hidden part of the panel would
    // prove nothing.
    for (SymbolView* symbol : panel.findChildren<SymbolView*>()) {
        if (symbol->isVisible() && symbol->symbol() == u"photo.on.rectangle"_s) {
            picture = symbol;
        }
    }
    ASSERT_NE(picture, nullptr) << "the empty editor shows no picture";
    EXPECT_EQ(picture->size(), QSize(30, 30));
    bool hint = false;
    bool noEntries = false;
    // Both texts are gathered in one pass over the labels, and a label counts only while it is
    // visible.
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        hint = hint || (label->isVisible() && label->text() == u"先添加图片，再进行编辑"_s);
        noEntries = noEntries || (label->isVisible() && label->text() == u"添加要一起处理的图片"_s);
    }
    EXPECT_TRUE(hint);
    EXPECT_TRUE(noEntries);
    int adds = 0;
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
        // The condition counts as 0 or 1, so the sum is the number of visible add buttons.
        adds += button->isVisible() && button->accessibleName() == u"添加图片…"_s;
    }
    EXPECT_EQ(adds, 2) << "the header's and the empty editor's add buttons";
    auto* all = named<QAbstractButton>(panel, u"全选"_s);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isEnabled());
    EXPECT_FALSE(named<QAbstractButton>(panel, u"另存到文件夹…"_s)->isEnabled());
    auto* drag = panel.findChild<FileDragView*>();
    ASSERT_NE(drag, nullptr);
    EXPECT_FALSE(drag->isEnabled());
    EXPECT_FALSE(named<QAbstractButton>(panel, u"处理 0 张"_s)->isEnabled());
}

TEST(BatchPanelView, everyControlHasANameAndEverySymbolADrawingInEachLayout) {
    PanelFixture f;
    // One width for each side of the limit at 1100, so the side-by-side and a narrow layout are
    // both examined.
    for (const int width : {1100, 1099}) {
        f.panel->resize(width, 700);
        f.settle();
        for (QAbstractButton* button : f.panel->findChildren<QAbstractButton*>()) {
            // Asks about visibility inside the panel, so controls of a column that the current
            // layout hides are left out.
            if (button->isVisibleTo(f.panel.get())) {
                EXPECT_FALSE(button->accessibleName().isEmpty())
                    << width << ": a button without a name, " << button->text().toStdString();
            }
        }
        for (QWidget* field : f.panel->findChildren<QWidget*>()) {
            if (field->isVisibleTo(f.panel.get()) && (qobject_cast<QLineEdit*>(field) || field->inherits("QComboBox"))) {
                EXPECT_FALSE(field->accessibleName().isEmpty()) << width;
            }
        }
        int pencils = 0;
        for (SymbolView* symbol : f.panel->findChildren<SymbolView*>()) {
            // Symbols in hidden parts are checked as well, each at the width it has, so a missing
            // drawing is found in either layout.
            EXPECT_FALSE(SymbolIcon::pixmap(symbol->symbol(), symbol->width(), Qt::black, 1).isNull())
                << "no drawing of " << symbol->symbol().toStdString();
            pencils += symbol->isVisibleTo(f.panel.get()) && symbol->symbol() == u"pencil"_s;
        }
        EXPECT_EQ(pencils, 2) << width << ": each image row ends in a pencil";
    }
}

TEST(BatchPanelView, whileAJobRunsNeitherTheDragNorTheSaveIsOfferedEvenWithACopyFinished) {
    PanelFixture f;
    WorkerGate gate(f.controller().worker());
    f.session().runBatch();
    ASSERT_TRUE(f.session().running());
    // The worker is held and finishes nothing, so a real file is written here and reported as the
    // first image's copy under the running job's id.
    const QString copy = f.app.home.path() + u"/finished.png"_s;
    writePNG(copy);
    f.session().setStatus(BatchRowStatus::success({QUrl::fromLocalFile(copy), 40, 30, 100}), f.a->id(),
                          *f.session().jobID());
    f.settle();
    FileDragView* drag = f.panel->actionBar()->dragOut();
    // The finished copy has already reached the drag area. It is the running job, and not an empty
    // list, that turns dragging off.
    EXPECT_EQ(drag->surface().urls, QList<QUrl> {QUrl::fromLocalFile(copy)});
    EXPECT_FALSE(drag->isEnabled());
    EXPECT_FALSE(f.panel->actionBar()->saveButton()->isEnabled());

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().running(); }, 30000));
    f.settle();
    EXPECT_TRUE(drag->isEnabled());
    EXPECT_TRUE(f.panel->actionBar()->saveButton()->isEnabled());
}

TEST(BatchPanelView, buttonsAreTheApplicationsCapsulesAndTheProcessOneReadsInBothAppearances) {
    PanelFixture f;
    for (const QString& name : {u"添加图片…"_s, u"完成"_s, u"另存到文件夹…"_s, u"处理 2 张"_s, u"编辑图片"_s, u"批量导出"_s}) {
        auto* button = named<FlatButton>(*f.panel, name);
        ASSERT_NE(button, nullptr) << name.toStdString() << " is not a capsule button";
        EXPECT_EQ(button->flatStyle().height, BatchPanelMetrics::buttonHeight) << name.toStdString();
        // The process button, and the chosen segment as the editor draws its chosen view mode.
        EXPECT_EQ(button->flatStyle().prominent, name == u"处理 2 张"_s || name == u"批量导出"_s) << name.toStdString();
        // The text keeps its padding from the capsule's ends.
        const qreal text = QFontMetricsF(button->flatStyle().look({}).font.font()).horizontalAdvance(name);
        // 24 is 12 for each end. The text is measured in the button's own font, so the check holds
        // for whatever font the style picks.
        EXPECT_GE(button->width(), text + 24) << name.toStdString();
    }
    FlatButton* process = f.panel->outputForm()->processButton();
    ASSERT_TRUE(process->isEnabled());
    // The fill as drawn, above the text, against the text's colour.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette colours = f.panel->palette();
        // The palette's window colour is what sets the appearance here: it is the only thing
        // changed between the two rounds, and the colours below are resolved from the button's
        // palette.
        colours.setColor(QPalette::Window, VorTheme::fromRGB(dark ? VorTheme::panel.dark : VorTheme::panel.light));
        f.panel->setPalette(colours);
        f.settle();
        const QImage drawn = process->grab().toImage();
        // The image is in device pixels, so 3 from the top is multiplied by the ratio: at a ratio
        // of 2 it is row 6. That lies inside the capsule but above the text, so the pixel shows
        // the plain fill.
        const QColor fill = drawn.pixelColor(drawn.width() / 2, int(3 * drawn.devicePixelRatio()));
        const VorTheme::ButtonLook look = process->flatStyle().look({});
        EXPECT_EQ(fill.rgb(), look.fill.resolved(process->palette()).rgb());
        // 4.5 to 1 is the least contrast WCAG level AA asks of normal text. The fill is taken from
        // the drawing, so what is measured is what the user sees.
        EXPECT_GE(contrastRatio(fill, look.foreground.resolved(process->palette())), 4.5);
    }
}

TEST(BatchPanelView, controlsFitTheirTextsInEveryLanguage) {
    // Takes ownership of a widget made only for measuring and sets its font first, because the
    // size hint depends on the font.
    const auto widget = [](QWidget* made) {
        made->setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
        return std::unique_ptr<QWidget>(made);
    };
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        SCOPED_TRACE(code.toStdString());
        const TextTable table = TextTable::load(code);
        ASSERT_FALSE(table.isEmpty());
        // The texts come through a lookup function, so each language can be measured from its own
        // table without changing the application's language.
        const auto texts = BatchPanelMetrics::Texts::from(
            [&table](const QString& key, const QList<TextArgument>& arguments) { return table.text(key, arguments); });

        // The format menu as the style sizes it for its longest title.
        auto menu = widget(new QComboBox);
        for (const QString& title : texts.formatTitles) {
            static_cast<QComboBox*>(menu.get())->addItem(title);
        }
        const int menuWidth = BatchPanelMetrics::formatMenuWidth(texts);
        EXPECT_GE(menuWidth, menu->sizeHint().width());

        // The two segments side by side.
        int segments = BatchPanelMetrics::segmentSpacing;
        // Starts from the one gap between the two segments and adds the width each button asks
        // for. The buttons are made by the panel's own helper, so they have its style and padding.
        for (const QString& title : texts.segments) {
            segments += std::unique_ptr<FlatButton>(BatchPanelParts::button(title, nullptr))->sizeHint().width();
        }
        EXPECT_GE(BatchPanelMetrics::switcherWidth(texts), segments);

        // Each row of the form inside the right column, beside a scroll bar.
        const int inside = BatchPanelMetrics::rightColumnWidth(texts) - 2 * BatchPanelMetrics::formPadding
                           - BatchPanelMetrics::scrollBarAllowance;
        EXPECT_GE(BatchPanelMetrics::rightColumnWidth(texts), BatchPanelMetrics::rightColumnMinimum);
        for (const QString& label : texts.fieldLabels) {
            auto shown = widget(new QLabel(label));
            // A row is the label, the gap and a field as wide as the format menu. The sum has to
            // fit for each label, so the longest one decides.
            EXPECT_GE(inside, shown->sizeHint().width() + BatchPanelMetrics::formColumnSpacing + menuWidth)
                << label.toStdString();
        }
        // The process row holds three things, the two buttons and the busy indicator, and
        // therefore two gaps. The process button is made prominent, as its size is asked for in
        // that style.
        const int buttons =
            std::unique_ptr<FlatButton>(BatchPanelParts::button(texts.processTitle, nullptr, true))->sizeHint().width()
            + std::unique_ptr<FlatButton>(BatchPanelParts::button(texts.cancelTitle, nullptr))->sizeHint().width()
            + 2 * BatchPanelMetrics::processRowSpacing + BatchPanelMetrics::busySide;
        EXPECT_GE(inside, buttons);
    }
}

TEST(BatchPanelView, theFormatMenuShowsItsWholeTitle) {
    PanelFixture f;
    QComboBox* menu = f.panel->outputForm()->formatMenu();
    // The test above checks only the computed number. This one checks that the menu in a real
    // panel is given that width and that it is enough for the style in use.
    EXPECT_EQ(menu->width(), BatchPanelMetrics::formatMenuWidth(BatchPanelMetrics::Texts::current()));
    EXPECT_GE(menu->width(), menu->sizeHint().width());
}
