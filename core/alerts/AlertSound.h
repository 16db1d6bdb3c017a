#pragma once
// The alert sounds through Qt Multimedia: the built-in alert tone or a sound
// file, once or looping. Silent where there is no audio device.
#include "core/alerts/AlertDelivery.h"

#include <memory>

std::unique_ptr<IAlertSound> MakeAlertSoundPlayer();
// The built-in tone as a WAV file (16-bit mono PCM), made once per user.
std::string BuiltInAlertSoundFile();
