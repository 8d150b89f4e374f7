NAME          TINY
ROWS
 N  COST
 G  LIM
COLUMNS
    X         COST      1.0
    X         LI'MARKER'1.0
RHS
    RHS       LIM       1.0
BOUNDS
 UP BN  TINY
ROWS
 N  COST
 G  LIM
COLUMNS
    X         COST      1.0
    X         LIM   (   1.0
RHS
    RHS       LIM       1.0
BOUNDS
 UP BND      1.0
    X         LIM      1.0
RHS
LIM       2D      1.0
    X         LIM       1.0
RHS
LIM       2.0
ENDATA
