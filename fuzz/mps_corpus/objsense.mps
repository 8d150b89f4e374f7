NAME          MAXNEXT
OBJSENSE
    MAX
ROWS
 N  COST
 L  LIM
COLUMNS
    X         COST      1.0
    X         LIM       1.0
RHS
    RHS       LIM       4.0
ENDATA
