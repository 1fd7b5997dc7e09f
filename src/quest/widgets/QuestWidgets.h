// Adds the quest engine's widget types to the widget factory: "scene_widget", "objects_box_widget" and
// "alpha_image_widget". The application calls it at start-up (a static registrar in a library would be
// dropped by the linker); registering again keeps the first registrations.
#pragma once

namespace qe
{

void RegisterQuestWidgets();

} // namespace qe
