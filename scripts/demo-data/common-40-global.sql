-- A second company of the demo, on the group's global stock master (CO 65
-- "G"): its service row shares the demo's head-office and store databases.
INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch,
  LocDBConnector, LocDBHost, LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime,
  RemDBConnector, RemDBHost, RemDBDBase, RemDBUser, RemDBPswd, RunInterval0)
VALUES ('CORVALA', 'TVSTSVR', 'RETAIL', '02', '001',
  '@DB_CONNECTOR@', '@DB_HOST@', '@STORE_DB@', '@DB_USER@', '@DB_PASSWORD@', '00:00:00', '23:59:59',
  '@DB_CONNECTOR@', '@DB_HOST@', '@HQ_DB@', '@DB_USER@', '@DB_PASSWORD@', 2);
