-- Head office's balances before the demo's uploads: an old row of the demo
-- branch (replaced by STKBAL) and one of another branch (kept).
INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, DTODate)
VALUES ('@CO@', '@BRANCH@', 'OLDITEM', '', 'MAIN', 99, '2025/12/31'),
       ('@CO@', '002', 'OTHERBRANCH', '', 'MAIN', 5, '2025/12/31');
