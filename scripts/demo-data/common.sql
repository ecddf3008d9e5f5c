-- Common database of the demo: the program's rows and one service row.
-- @DB_CONNECTOR@, @DB_HOST@, @STORE_DB@, @HQ_DB@, @DB_USER@ and
-- @DB_PASSWORD@ are the service row's connection values (the embedded
-- engine, the demo folder and its files), @CO@ and @BRANCH@ the demo
-- company and branch.
INSERT INTO vcVersions (PgmName, Version, Description, LastPCName, Lastupd)
VALUES ('TarvoStoreSvr', '0.9.0', 'Tarvo Store Server', 'INSTALLER', '2000/01/01');

INSERT INTO vcMainMenu (PgmName, DisplayName) VALUES ('TarvoStoreSvr', 'Tarvo Store Server (demo)');

INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch,
  LocDBConnector, LocDBHost, LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime,
  RemDBConnector, RemDBHost, RemDBDBase, RemDBUser, RemDBPswd, RunInterval0)
VALUES ('CORVALA', 'TVSTSVR', 'RETAIL', '@CO@', '@BRANCH@',
  '@DB_CONNECTOR@', '@DB_HOST@', '@STORE_DB@', '@DB_USER@', '@DB_PASSWORD@', '00:00:00', '23:59:59',
  '@DB_CONNECTOR@', '@DB_HOST@', '@HQ_DB@', '@DB_USER@', '@DB_PASSWORD@', 2);
