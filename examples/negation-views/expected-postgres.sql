INSERT INTO ins (a, b) VALUES (1, 2);
INSERT INTO ins (a, b) VALUES (2, 5);
INSERT INTO ins (a, b) VALUES (3, 1);
INSERT INTO ins (a, b) VALUES (3, 2);
INSERT INTO ins (a, b) VALUES (3, 3);
INSERT INTO ins (a, b) VALUES (4, 3);
INSERT INTO ins (a, b) VALUES (4, 6);
INSERT INTO ins (a, b) VALUES (5, 3);
INSERT INTO ins (a, b) VALUES (5, 4);
INSERT INTO ins (a, b) VALUES (5, 6);
INSERT INTO ins (a, b) VALUES (6, 4);
INSERT INTO ins (a, b) VALUES (6, 6);
INSERT INTO t (a, b) VALUES (1, 3);
INSERT INTO t (a, b) VALUES (2, 2);
INSERT INTO t (a, b) VALUES (2, 3);
INSERT INTO t (a, b) VALUES (4, 1);
INSERT INTO t (a, b) VALUES (5, 1);
INSERT INTO t (a, b) VALUES (5, 4);
INSERT INTO t (a, b) VALUES (5, 6);
INSERT INTO t (a, b) VALUES (6, 5);
INSERT INTO t (a, b) VALUES (6, 6);

CREATE VIEW low (a, b) AS
SELECT DISTINCT t1.a, t1.b
FROM ins AS t1, t AS t2
WHERE t2.a = t1.a
  AND t2.b = t1.b;

CREATE VIEW med (a, b) AS
SELECT DISTINCT t1.a, t1.b
FROM ins AS t1, t AS t2
WHERE t2.a = t1.a
  AND NOT EXISTS (SELECT 1 FROM low AS n1 WHERE n1.a = t1.a AND n1.b = t1.b);

CREATE VIEW high (a, b) AS
SELECT DISTINCT t1.a, t1.b
FROM ins AS t1
WHERE NOT EXISTS (SELECT 1 FROM low AS n1 WHERE n1.a = t1.a AND n1.b = t1.b)
  AND NOT EXISTS (SELECT 1 FROM med AS n2 WHERE n2.a = t1.a AND n2.b = t1.b);

SELECT * FROM low;
SELECT * FROM med;
SELECT * FROM high;
