// Pins the process's time zone so local calendar days are the same on every
// machine: Madrid has daylight saving (last Sunday of March and of October)
// and sits one or two hours off UTC, so local and UTC days differ near
// midnight.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "l10n/idioma.h"

class ZonaFija : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("TZ", "Europe/Madrid", 1);
        tzset();
        l10n::ponerIdioma(QString("es"));
    }
};

inline ::testing::Environment* const kZonaFija = ::testing::AddGlobalTestEnvironment(new ZonaFija);
