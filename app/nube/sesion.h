// A sign-in with the cloud service, as kept in the data folder's nube.json.
#pragma once

#include <QString>
#include <cstdint>

struct Sesion {
    QString token;             // the bearer token; never logged
    std::int64_t usuario = 0;  // the user's number at the service
};
