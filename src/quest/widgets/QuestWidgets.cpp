/*
 * Maps each of the three names to a creator for its widget type in the framework's widget factory,
 * so loaded layouts can name these widgets.
 */
#include "quest/widgets/QuestWidgets.h"

#include "quest/widgets/AlphaImageWidget.h"
#include "quest/widgets/ObjectsBoxWidget.h"
#include "quest/widgets/SceneWidget.h"

#include "gui/WidgetFactory.h"

namespace qe
{

void RegisterQuestWidgets()
{
    ko::gui::WidgetFactory& factory = ko::gui::WidgetFactory::Instance();
    factory.Register(StringA88("scene_widget"), &ko::gui::CreateWidget<CSceneWidget>);
    factory.Register(StringA88("objects_box_widget"), &ko::gui::CreateWidget<CObjectsBoxWidget>);
    factory.Register(StringA88("alpha_image_widget"), &ko::gui::CreateWidget<CAlphaImageWidget>);
}

} // namespace qe
