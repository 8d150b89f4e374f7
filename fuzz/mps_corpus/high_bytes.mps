NAME        Ö TINY
ROWS
 N  COST
 G  LIM
COLUMNS
    X         CO­«ßßßßßÜ1.0
    X         LIM       1.0
RHS
    RHS       LIM$      1.0
BOUNDS
 UP BND       X         4.0
RANGES
    RNG       LIM       2.0
ENDATA
