// Menu windows and buttons.
#pragma once
