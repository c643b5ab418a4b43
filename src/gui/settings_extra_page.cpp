/*
 * Builds the page of extra switches, the re-run count and the run type. Each control is stored in
 * SettingsControls as it is made, so the window can fill and read it later. The controls are laid
 * out in three bands: four check boxes, a form holding the two value fields, then two more check
 * boxes.
 */
#include "gui/settings_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vardex {

QWidget* BuildExtraPage(SettingsControls& c, QWidget* parent) {
    auto* page = new QWidget(parent);
    c.CheckBox1 = MakeCheckBox("CheckBox1", "З&агружать неизменившийся реестр", page);
    c.CheckBox2 = MakeCheckBox("CheckBox2",
                               "П&осылать сообщения на e-mail об удачных загрузках реестра", page);
    c.CheckBox3 = MakeCheckBox("CheckBox3", "По&сылать сообщения на e-mail об ошибках", page);
    c.CheckBox4 = MakeCheckBox("CheckBox4", "А&втоматически проверять обновления программы", page);
    // The validator limits typed input to whole numbers from 0 to 25.
    c.dbeReestrRequeryCnt = MakeNumberEdit("dbeReestrRequeryCnt", 0, 25, page);
    c.ComboBox2 = MakeComboBox("ComboBox2", page);
    // runTypeChosen receives the item index, so the order of these two items is what the handler
    // sees.
    c.ComboBox2->addItems({"Как приложение", "Как служба"});
    c.CheckBox7 = MakeCheckBox("CheckBox7", "Добавлять в автозагрузку", page);
    c.CheckBox8 = MakeCheckBox("CheckBox8", "Проверять изменения памятки оператору связи", page);

    auto* layout = new QVBoxLayout(page);
    for (QCheckBox* box : {c.CheckBox1, c.CheckBox2, c.CheckBox3, c.CheckBox4}) {
        layout->addWidget(box);
    }
    // The two value fields get a form layout so that their captions line up. The form sits between
    // the first four switches and the last two.
    auto* fields = new QFormLayout;
    fields->addRow(
        MakeCaption("Количество отправки запросов при неудачных попытках загрузки реестра",
                    c.dbeReestrRequeryCnt, page),
        c.dbeReestrRequeryCnt);
    fields->addRow(MakeCaption("Тип запуска", c.ComboBox2, page), c.ComboBox2);
    layout->addLayout(fields);
    layout->addWidget(c.CheckBox7);
    layout->addWidget(c.CheckBox8);
    layout->addStretch();
    return page;
}

}  // namespace vardex
