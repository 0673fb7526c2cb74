// PROVISIONAL until the song folder's melody types land.
#pragma once
struct NotaRef {
    double inicio = 0;
    double fin = 0;
    double midi = 0;
    double confianza = 1;
    bool dorada = false;
};
struct FraseRef {
    double inicio = 0;
    double fin = 0;
};
