#include "gui/accounting/Form_Abrechnung.h"

#include "core/accounting/overview.h"
#include "core/accounting/recruitindex.h"
#include "core/accounting/structure.h"
#include "core/accounting/structurecolours.h"
#include "core/clock/clock.h"
#include "core/rates/rates.h"
#include "core/store/fieldaccess.h"
#include "core/store/repository.h"
#include "gui/accounting/ratesload.h"
#include "gui/output/Form_Drucken.h"
#include "gui/widgets/customerlistmodel.h"
#include "gui/widgets/customerlistview.h"
#include "gui/widgets/twips.h"
#include "gui/windows/windows.h"

#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

namespace {

const QString SansSerif = QStringLiteral("MS Sans Serif");
const QString Courier = QStringLiteral("Courier");

// The colours of the legend, 0xRRGGBB; the legend does not follow the
// tree's colour scheme.
const quint32 legendColours[4] = {0xC00000, 0x008000, 0x0000C0, 0xC0C000};

QColor colourOf(quint32 rgb)
{
    return QColor(QRgb(rgb));
}

} // namespace

Form_Abrechnung::Form_Abrechnung() : ChildForm(QStringLiteral("Abrechnung"), 11880, 7890)
{
    setObjectName(QStringLiteral("Form_Abrechnung"));
    buildControls();
    Form_Load();
}

void Form_Abrechnung::buildControls()
{
    QWidget* c = client();
    // Labels take the size of their text; the design's width and height are
    // where they start.
    const twips::Style caption{.font = fonts::sansSerif(8.25, true), .autoSize = true};
    const twips::Style large{.font = fonts::sansSerif(12, true), .autoSize = true};
    using twips::button, twips::control, twips::label, twips::lineEdit;

    Cmd_ = button(c, "Cmd_", "", {0, 0, 1455, 495});
    Cmd_Ubersicht = button(c, "Cmd_Ubersicht", "&Übersicht", {1440, 0, 1455, 495});
    Cmd_StrukturDrucken = button(c, "Cmd_StrukturDrucken", "Stru&ktur", {2880, 0, 1455, 495});
    Label9 = label(c, "Label9", "Kundennr.      Vorname              Nachname",
                   {240, 840, 3720, 195}, caption);
    m_model = new CustomerListModel(store::repository(), this);
    List1 = customerlist::create(c, "List1", "Kunden", {120, 1080, 4635, 6300}, m_model);
    Label_KundenStruktur =
        label(c, "Label_KundenStruktur", "Kunden-Struktur:", {4920, 840, 1455, 195}, caption);
    TreeView1 = control<QTreeWidget>(c, "TreeView1", "Kunden-Struktur", {4800, 1080, 6855, 6375},
                                     {.font = fonts::sansSerif(8.25, true)});
    Label1 = label(c, "Label1", "Rückvergütung:", {6960, 720, 1890, 300}, large);
    Label_Euro = label(c, "Label_Euro", "€", {9000, 720, 150, 300}, large);
    Label_Preis = label(c, "Label_Preis", "Preis", {9240, 720, 615, 300}, large);
    Text_Suche = lineEdit(c, "Text_Suche", "Suchtext", {120, 7530, 3015, 285});
    Cmd_Suche = button(c, "Cmd_Suche", "&Suche", {3240, 7560, 1335, 285});
    Picture_Linie[0] =
        control<QWidget>(c, "Picture_Linie1", "Farbe der Linie 1", {5160, 7560, 255, 255});
    Label_Linie[0] = label(c, "Label_Linie1", "Linie 1", {5520, 7560, 585, 195}, caption);
    Picture_Linie[1] =
        control<QWidget>(c, "Picture_Linie2", "Farbe der Linie 2", {6600, 7560, 255, 255});
    Label_Linie[1] = label(c, "Label_Linie2", "Linie 2", {6960, 7560, 585, 195}, caption);
    Picture_Linie[2] =
        control<QWidget>(c, "Picture_Linie3", "Farbe der Linie 3", {8040, 7560, 255, 255});
    Label_Linie[2] = label(c, "Label_Linie3", "Linie 3", {8400, 7560, 585, 195}, caption);
    Picture_Linie[3] =
        control<QWidget>(c, "Picture_Linie4", "Farbe der Linie 4", {9480, 7560, 255, 255});
    Label_Linie[3] = label(c, "Label_Linie4", "Linie 4", {9840, 7560, 585, 195}, caption);

    // The design's captionless button has no action: it stays disabled and
    // is not shown, so that neither the eye nor a screen reader meets an
    // empty control.
    Cmd_->setEnabled(false);
    Cmd_->setAccessibleName(QStringLiteral("ohne Funktion"));
    Cmd_->hide();
    Label9->setBuddy(List1);
    Label_KundenStruktur->setBuddy(TreeView1);
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setUniformRowHeights(true);
    // A long entry scrolls sideways rather than being cut: fillTree makes
    // the column as wide as the widest entry.
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    TreeView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeView1->setTextElideMode(Qt::ElideNone);
    setTreePalette();
    // The amount alone would be read as a bare number.
    Label_Preis->setAccessibleName(QStringLiteral("Rückvergütung"));
    QPalette red = Label_Preis->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Label_Preis->setPalette(red);
    for (int i = 0; i < 4; ++i) {
        Picture_Linie[i]->setAutoFillBackground(true);
        QPalette p = Picture_Linie[i]->palette();
        p.setColor(QPalette::Window, colourOf(legendColours[i]));
        Picture_Linie[i]->setPalette(p);
    }

    setTabOrder(List1, TreeView1);
    setTabOrder(TreeView1, Cmd_Suche);
    setTabOrder(Cmd_Suche, Text_Suche);
    setTabOrder(Text_Suche, Cmd_Ubersicht);
    setTabOrder(Cmd_Ubersicht, Cmd_StrukturDrucken);
    c->setFocusProxy(List1);

    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (selectedRow() >= 0)
            List1_Click();
    });
    connect(Cmd_Suche, &QPushButton::clicked, this, &Form_Abrechnung::Cmd_Suche_Click);
    connect(Cmd_Ubersicht, &QPushButton::clicked, this, &Form_Abrechnung::Cmd_Ubersicht_Click);
    connect(Cmd_StrukturDrucken, &QPushButton::clicked, this,
            &Form_Abrechnung::Cmd_StrukturDrucken_Click);
}

void Form_Abrechnung::setTreePalette()
{
    // The line colours are made for a light base, whatever the theme; the
    // tree's scroll bars stay as the theme draws them.
    QPalette light = TreeView1->palette();
    light.setColor(QPalette::Base, QColor(255, 255, 255));
    light.setColor(QPalette::AlternateBase, QColor(255, 255, 255));
    light.setColor(QPalette::Text, QColor(0, 0, 0));
    light.setColor(QPalette::WindowText, QColor(0, 0, 0)); // the branch arrows
    TreeView1->setPalette(light);
    for (QScrollBar* bar : {TreeView1->horizontalScrollBar(), TreeView1->verticalScrollBar()}) {
        QPalette themed = bar->palette();
        themed.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        bar->setPalette(themed);
    }
}

void Form_Abrechnung::changeEvent(QEvent* event)
{
    ChildForm::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && TreeView1)
        setTreePalette();
}

void Form_Abrechnung::Form_Load()
{
    LoadSettings();
    SetFarbeStruktur(1);
    ListeEinlesen();
}

void Form_Abrechnung::SetFarbeStruktur(int scheme)
{
    accounting::setFarbeStruktur(scheme);
}

void Form_Abrechnung::ListeEinlesen()
{
    customerlist::refill(List1, m_model);
    if (GetAnzahl(store::repository()) != 0 && m_model->rowCount() > 0) {
        selectRow(0);
    } else {
        // Nothing is left to show: no tree and no refund of a customer who is gone.
        TreeView1->clear();
        setPreis(QStringLiteral("Preis"));
    }
}

int Form_Abrechnung::selectedRow() const
{
    const QModelIndexList rows = List1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void Form_Abrechnung::selectRow(int row)
{
    const QModelIndex index = m_model->index(row);
    List1->scrollTo(index);
    if (List1->selectionModel()->isSelected(index)) {
        List1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        List1_Click();
        return;
    }
    List1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

namespace {

// What the tree and the refund show of a structure, to tell whether a
// drawing is still current.
QString drawnText(const accounting::Structure& s)
{
    QString text = s.name + QLatin1Char('\n') + s.totalText();
    for (const accounting::StructureEntry& e : s.entries)
        text += QLatin1Char('\n') + QString::number(e.line) + QLatin1Char(' ') + e.text +
                QLatin1Char(' ') + QString::number(e.refund, 'g', 17);
    return text;
}

} // namespace

void Form_Abrechnung::followStoreChanges()
{
    customerlist::follow(List1, m_model);
    const int record = selectedRecord();
    if (record < 0)
        return;
    const accounting::Structure s = structureOf(record);
    QString drawn = drawnText(s);
    if (drawn == m_drawn)
        return;
    fillTree(s);
    setPreis(s.totalText());
    m_drawn = std::move(drawn);
}

int Form_Abrechnung::selectedRecord() const
{
    const int row = selectedRow();
    return row >= 0 ? store::repository().indexOfId(m_model->idAt(row)) : -1;
}

accounting::Structure Form_Abrechnung::structureOf(int record) const
{
    return accounting::buildStructure(store::repository().records(),
                                      accounting::sharedRecruitIndex(store::repository()), record,
                                      accounting::currentRates());
}

void Form_Abrechnung::List1_Click()
{
    StrukturZeichnen(0);
}

void Form_Abrechnung::StrukturZeichnen(int druck)
{
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    const QDate today = calendar::today();
    const store::CustomerRepository& customers = store::repository();
    if (GetAnzahl(customers) == 0) {
        if (druck == 1) {
            preview->setText(accounting::structureReportOpening(today));
            preview->setReportName(QStringLiteral("Struktur"), today);
        }
        return;
    }
    const int record = selectedRecord();
    const accounting::Structure s = structureOf(record);
    fillTree(s);
    m_drawn = drawnText(s);
    if (druck == 1) {
        preview->setText(accounting::structureReport(s, today));
        const QString number =
            record >= 0 ? customers.record(record).KundenNummer.trimmed() : QString();
        preview->setReportName(number.isEmpty() ? QStringLiteral("Struktur")
                                                : QStringLiteral("Struktur ") + number,
                               today);
    }
    setPreis(s.totalText());
}

void Form_Abrechnung::fillTree(const accounting::Structure& s)
{
    TreeView1->clear();
    QBrush brushes[5];
    for (int level = 0; level < 5; ++level)
        brushes[level] = QBrush(colourOf(accounting::structureColour(level)));
    // The whole tree is built apart from the view and handed over at once.
    auto* top = new QTreeWidgetItem(QStringList(s.name));
    top->setForeground(0, brushes[0]);
    QVector<QTreeWidgetItem*> items;
    items.reserve(s.entries.size());
    for (const accounting::StructureEntry& e : s.entries) {
        QTreeWidgetItem* parent = e.parent < 0 ? top : items[e.parent];
        auto* item = new QTreeWidgetItem(parent, QStringList(e.text));
        item->setForeground(0, brushes[e.line]);
        items.append(item);
    }
    TreeView1->addTopLevelItem(top);
    // Every node with a recruit below it is open.
    if (s.active) {
        TreeView1->expandAll();
        top->setExpanded(true);
    }
    fitTreeColumn(s, items);
}

void Form_Abrechnung::fitTreeColumn(const accounting::Structure& s,
                                    const QVector<QTreeWidgetItem*>& items)
{
    // Asking the view for the size of every row, or shaping every text, is
    // slow with a hundred thousand recruits. The texts are first summed
    // from the widths of their characters; only those near the widest sum
    // are measured, and the row of the widest then gives the exact width
    // with the style's margins.
    const QFontMetrics metrics(TreeView1->font());
    const int indentation = TreeView1->indentation();
    int latin1[256];
    std::fill(std::begin(latin1), std::end(latin1), -1);
    const auto estimate = [&](const QString& text) {
        int width = 0;
        for (const QChar c : text) {
            if (c.unicode() < 256) {
                int& w = latin1[c.unicode()];
                if (w < 0)
                    w = metrics.horizontalAdvance(c);
                width += w;
            } else {
                width += metrics.horizontalAdvance(c);
            }
        }
        return width;
    };
    // Entry -1 is the top node.
    const auto depthOf = [&](qsizetype i) { return i < 0 ? 0 : s.entries[i].line; };
    const auto textOf = [&](qsizetype i) { return i < 0 ? s.name : s.entries[i].text; };
    QVector<int> estimates;
    estimates.reserve(s.entries.size() + 1);
    int widestEstimate = 0;
    for (qsizetype i = -1; i < s.entries.size(); ++i) {
        estimates.append(depthOf(i) * indentation + estimate(textOf(i)));
        widestEstimate = qMax(widestEstimate, estimates.last());
    }
    // Kerning and shaping move a text by a few pixels at most.
    const int slack = qMax(metrics.averageCharWidth() * 2, widestEstimate / 20);
    qsizetype widest = -1;
    int widestWidth = -1;
    for (qsizetype i = -1; i < s.entries.size(); ++i) {
        if (estimates[i + 1] < widestEstimate - slack)
            continue;
        const int width = depthOf(i) * indentation + metrics.horizontalAdvance(textOf(i));
        if (width > widestWidth) {
            widestWidth = width;
            widest = i;
        }
    }
    QTreeWidgetItem* item = widest < 0 ? TreeView1->topLevelItem(0) : items[widest];
    const int decoration = TreeView1->rootIsDecorated() ? 1 : 0;
    const int cell = TreeView1->sizeHintForIndex(TreeView1->indexFromItem(item)).width();
    TreeView1->header()->resizeSection(0, (depthOf(widest) + decoration) * indentation + cell);
}

void Form_Abrechnung::setPreis(const QString& text)
{
    Label_Preis->setText(text);
    Label_Preis->adjustSize();
    Label_Preis->setAccessibleDescription(
        text == QLatin1String("Preis") ? QString() : text + QStringLiteral(" €"));
}

void Form_Abrechnung::Cmd_Suche_Click()
{
    const QString text = Text_Suche->text();
    if (text.isEmpty())
        return;
    const int row = m_model->findRow(text);
    if (row >= 0)
        selectRow(row);
}

void Form_Abrechnung::Cmd_StrukturDrucken_Click()
{
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    preview->setFontName(SansSerif);
    if (GetAnzahl(store::repository()) == 0)
        return;
    StrukturZeichnen(1);
    Windows::instance().show(preview, true);
}

void Form_Abrechnung::Cmd_Ubersicht_Click()
{
    Form_Drucken* preview = Windows::instance().get<Form_Drucken>();
    preview->setFontName(Courier);
    // The text before goes first, so that it and the report are never held at once.
    preview->setText(QString());
    preview->setText(accounting::overviewReport(store::repository().records(),
                                                accounting::sharedRecruitIndex(store::repository()),
                                                accounting::currentRates()));
    preview->setReportName(QStringLiteral("Rückvergütung"), calendar::today());
    // The window ends on the last customer, as if every row had been drawn in turn.
    if (GetAnzahl(store::repository()) > 0 && m_model->rowCount() > 0)
        selectRow(m_model->rowCount() - 1);
    Windows::instance().show(preview, true);
}

void Form_Abrechnung::Form_Resize()
{
    if (!List1)
        return;
    const int h = Picture_Linie[0]->height();
    const QSize inner = clientSize();
    const int listHeight = inner.height() - List1->y() - 2 * h;
    if (listHeight > 0)
        List1->resize(List1->width(), listHeight);
    const int treeWidth = inner.width() - TreeView1->x();
    if (treeWidth > 0)
        TreeView1->resize(treeWidth, TreeView1->height());
    const int treeHeight = inner.height() - TreeView1->y() - 2 * h;
    if (treeHeight > 0)
        TreeView1->resize(TreeView1->width(), treeHeight);
    const int top = TreeView1->y() + TreeView1->height() + h / 2;
    QWidget* band[] = {Picture_Linie[0], Picture_Linie[1], Picture_Linie[2], Picture_Linie[3],
                       Label_Linie[0],   Label_Linie[1],   Label_Linie[2],   Label_Linie[3],
                       Cmd_Suche,        Text_Suche};
    for (QWidget* w : band)
        w->move(w->x(), top);
}
